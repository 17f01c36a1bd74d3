#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"
#include "OrvaneClient/Presentation/PostRecordingBanner.h"
#include "OrvaneClient/Presentation/PostStopWord.h"
#include "OrvaneClient/Presentation/SessionPresentation.h"
#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneDesktopAppCore/StatusIndicator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;
class LiveRecording;
class MicrophoneMenuModel;

// The tray panel: one header in every phase (the mark tinted by the
// recording, the product and its version, the offline marker, "Åpne" and
// the account menu) over the section of the sign-in phase: the idle
// section when ready, progress while a recording starts, the recording
// section while it runs, the finishing step after a stop, and the sign-in
// sections of the other phases. Main thread only.
class TrayPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the tray panel window")
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    // The application model, for the sign-in sections.
    Q_PROPERTY(QObject* app READ app CONSTANT)
    Q_PROPERTY(QString markTone READ markToneName NOTIFY phaseChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString openHelp READ openHelp CONSTANT)
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    Q_PROPERTY(QStringList identityLines READ identityLines NOTIFY phaseChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates WRITE setCanCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QVariantList pinnedRoutines READ pinnedRoutines NOTIFY routinesChanged)
    Q_PROPERTY(QString startError READ startError NOTIFY startErrorChanged)
    Q_PROPERTY(QString noticeKind READ noticeKind NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeIcon READ noticeIcon NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(QString finishingText READ finishingText NOTIFY finishingTextChanged)
    Q_PROPERTY(orvane::LiveRecording* live READ live CONSTANT)
    Q_PROPERTY(orvane::MicrophoneMenuModel* idleMicrophones READ idleMicrophones CONSTANT)
    Q_PROPERTY(orvane::MicrophoneMenuModel* liveMicrophones READ liveMicrophones CONSTANT)

public:
    enum class MarkTone { recording, paused, primary };

    // The notice of the idle section about the last recording.
    struct Notice {
        enum class Kind { none, notes, routineDelivered };
        Kind kind = Kind::none;
        QString icon;
        QString text;

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    static constexpr int pinnedButtonLimit = 3;

    static MarkTone markTone(StatusIndicator indicator);
    // The account section: the e-mail (or the id without one) and the
    // organisation, only when ready.
    static QStringList identityLines(const SessionPhase& phase);
    // The pinned routines by name, at most three.
    static QList<Routine> pinnedButtons(const QList<Routine>& routines, const QStringList& pinnedIDs);
    // The word of the finished recording the notes notice tells of; none
    // when its notes are done or it failed.
    static std::optional<PostStopWord> noticeWord(const std::optional<SessionPresentation>& presentation,
                                                  const std::optional<QString>& lastFinishedSessionID);
    // lostAudioChunks: the last recording's audio that was neither stored
    // nor delivered, one second a chunk; the recording's notice tells of it.
    static Notice notice(const PostRecordingBanner& banner, const std::optional<SessionPresentation>& presentation,
                         const std::optional<QString>& lastFinishedSessionID,
                         qint64 lostAudioChunks = 0);
    // "3 sekunder lyd gikk tapt"; none when nothing was lost.
    static std::optional<QString> lostAudioText(qint64 chunks);

    explicit TrayPanelModel(AppViewModel& model, QObject* parent = nullptr);
    ~TrayPanelModel() override;

    QString phaseName() const;
    QObject* app() const;
    QString markToneName() const;
    QString markTone() const { return markToneName(); }
    QString title() const;
    QString version() const;
    QString openHelp() const;
    bool offline() const;
    QStringList identityLines() const;
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    void setCanCheckForUpdates(bool can);
    QVariantList pinnedRoutines() const;
    QString startError() const;
    Notice notice() const;
    QString noticeKind() const;
    QString noticeIcon() const { return notice().icon; }
    QString noticeText() const { return notice().text; }
    QString finishingText() const;
    LiveRecording* live() const { return m_live; }
    MicrophoneMenuModel* idleMicrophones() const { return m_idleMicrophones; }
    MicrophoneMenuModel* liveMicrophones() const { return m_liveMicrophones; }

    // The header's "Åpne": the main window opens on the new-note page.
    Q_INVOKABLE void openMainWindow();
    Q_INVOKABLE void startRecording();
    // The pinned routine at a position of pinnedRoutines (0-based); nothing
    // past the buttons shown.
    Q_INVOKABLE void startRoutine(int position);
    // The notes notice's "Åpne".
    Q_INVOKABLE void openNotesList();
    // The account menu opens in a window of its own beside the account
    // button (its rectangle in the panel's coordinates), and closes.
    Q_INVOKABLE void openAccountMenu(const QRectF& button);
    Q_INVOKABLE void closeAccountMenu();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();
    // The panel came on screen: the notes still pending delivery are tried
    // again, and the routines load when none are.
    Q_INVOKABLE void shown();

Q_SIGNALS:
    void phaseChanged();
    void offlineChanged();
    void canCheckForUpdatesChanged();
    void routinesChanged();
    void startErrorChanged();
    void noticeChanged();
    void finishingTextChanged();
    // What the application carries out: opening a window by id ("main"),
    // the settings, the update check, quitting; closing the panel first
    // where the action leaves it.
    void windowRequested(const QString& id);
    void settingsRequested();
    void updateCheckRequested();
    void quitRequested();
    void closeRequested();
    void accountMenuRequested(const QRectF& button);
    void accountMenuCloseRequested();

private:
    QPointer<AppViewModel> m_model;
    LiveRecording* m_live = nullptr;
    MicrophoneMenuModel* m_idleMicrophones = nullptr;
    MicrophoneMenuModel* m_liveMicrophones = nullptr;
    bool m_canCheckForUpdates = true;
};

} // namespace orvane
