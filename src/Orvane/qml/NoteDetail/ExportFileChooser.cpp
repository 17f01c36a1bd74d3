/*
 * Makes a save dialog awaitable: choose() emits requested() and then waits for answered(), which
 * accept() emits; reject() is an accept() with an empty URL.
 */
#include "NoteDetail/ExportFileChooser.h"

#include <QCoroSignal>

namespace orvane {

QCoro::Task<std::optional<QUrl>> ExportFileChooser::choose(QString fileName, QString message)
{
    // Ends the older wait with an empty answer; this comes first because accept() clears
    // m_pending.
    if (m_pending)
        reject();
    m_pending = true;
    Q_EMIT requested(fileName, message);
    const QUrl file = co_await qCoro(this, &ExportFileChooser::answered);
    if (file.isEmpty())
        co_return std::nullopt;
    co_return file;
}

void ExportFileChooser::accept(const QUrl& file)
{
    if (!m_pending)
        return;
    m_pending = false;
    Q_EMIT answered(file);
}

void ExportFileChooser::reject()
{
    accept(QUrl());
}

} // namespace orvane
