/*
 * Runs jobs as queued calls to a context object that lives on the worker thread, whose event loop
 * takes them in order.
 */
#include "OrvanePlatform/SerialWorker.h"

namespace orvane {

SerialWorker::SerialWorker(const QString& name) : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(name);
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread.
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start();
}

SerialWorker::~SerialWorker()
{
    // Queued behind every job already submitted, so they all run first.
    QThread* const thread = m_thread.get();
    QMetaObject::invokeMethod(
        m_context, [thread] { thread->quit(); }, Qt::QueuedConnection);
    // Destroying a QThread that is still running is fatal, so m_thread may go only after this
    // returns.
    m_thread->wait();
}

bool SerialWorker::isWorkerThread() const
{
    return QThread::currentThread() == m_thread.get();
}

void SerialWorker::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}

} // namespace orvane
