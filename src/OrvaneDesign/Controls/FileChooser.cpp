/*
 * Runs one file question at a time, from ask() to a chosen or cancelled signal. ask() stores the
 * question's state and starts a coroutine that looks for the desktop portal and puts the question
 * to it. If there is no portal or it fails, styledWanted hands the question to the view, which
 * finds its start and filters in the stored state. accept() and reject() end the question on both
 * routes.
 */
#include "OrvaneDesign/Controls/FileChooser.h"

#include "OrvaneDesign/Controls/FileDialogSupport.h"
#include "OrvaneDesign/DesignLogging.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace orvane {

FileChooser::FileChooser(QObject* parent) : FileChooser(UserDefaults::shared(), QDBusConnection::sessionBus(), parent) {}

FileChooser::FileChooser(UserDefaults& defaults, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_portal(std::move(bus))
{
}

void FileChooser::ask(bool saving, const QString& title, const QString& proposedName, const QStringList& nameFilters,
                      QQuickItem* item)
{
    // Makes any earlier askDesktop() still waiting stale, so it drops its answer when it resumes.
    ++m_question;
    m_saving = saving;
    m_proposedName = proposedName;
    // Needed before the start folder, which is looked up by kind; accept() later files the chosen
    // folder under the same kind.
    m_kind = FileDialogSupport::kindOf(proposedName, nameFilters);
    m_filters = nameFilters.isEmpty() && saving ? FileDialogSupport::saveFilters(proposedName) : nameFilters;
    const QString folder = FileDialogSupport::startDirectory(m_kind, m_defaults);
    m_start = saving ? FileDialogSupport::proposedFile(proposedName, folder) : QUrl::fromLocalFile(folder);
    // Sent before the portal is asked, so start and filters are already up to date if styledWanted
    // follows.
    Q_EMIT questionChanged();

    FileChooserPortal::Question question{.saving = saving,
                                         .parentWindow = parentWindow(item),
                                         .title = title,
                                         .currentName = FileDialogSupport::portableName(proposedName),
                                         .currentFolder = folder,
                                         .filters = FileChooserPortal::filters(m_filters)};
    (void)askDesktop(std::move(question));
}

QCoro::Task<void> FileChooser::askDesktop(FileChooserPortal::Question question)
{
    // The caller drops the task, so this coroutine can outlive the chooser. After each co_await,
    // self must be tested before any member is read.
    QPointer<FileChooser> self(this);
    // A question asked while the desktop's dialog is still open replaces
    // this one: the answer to this one is no answer to that.
    const quint64 asked = m_question;
    const std::optional<uint> version = co_await m_portal.version();
    if (!self || m_question != asked)
        co_return;
    if (!version) {
        qCInfo(lcDesign) << "no file chooser portal on the session bus; showing the styled file dialog";
        Q_EMIT styledWanted();
        co_return;
    }
    const FileChooserPortal::Answer answer = co_await m_portal.ask(std::move(question), *version);
    if (!self || m_question != asked)
        co_return;
    switch (answer.outcome) {
    case FileChooserPortal::Outcome::chosen:
        accept(completed(answer.file));
        break;
    case FileChooserPortal::Outcome::cancelled:
        reject();
        break;
    case FileChooserPortal::Outcome::failed:
        qCWarning(lcDesign) << "the file chooser portal failed; showing the styled file dialog";
        Q_EMIT styledWanted();
        break;
    }
}

QUrl FileChooser::completed(const QUrl& chosen) const
{
    return m_saving ? FileDialogSupport::withExtension(chosen, m_proposedName) : chosen;
}

// Uses the file as given and adds no extension, so a save's file has to pass through completed()
// first, as the portal's answer does.
void FileChooser::accept(const QUrl& file)
{
    FileDialogSupport::rememberFolder(m_kind, file, m_defaults);
    Q_EMIT chosen(file);
}

void FileChooser::reject()
{
    Q_EMIT cancelled();
}

QString FileChooser::parentWindow(QQuickItem* item)
{
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window || QGuiApplication::platformName() != u"xcb"_s)
        return {};
    // The id is written in base 16: a window id of 255 gives "x11:ff".
    return u"x11:%1"_s.arg(window->winId(), 0, 16);
}

} // namespace orvane
