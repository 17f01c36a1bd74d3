#pragma once

#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneClient/Presentation/ProofState.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvanePlatform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace orvane {

class AppViewModel;

// The introduction's trial recording: start one with the dictation
// template (or a plain one when there is none usable), stop it, and watch
// its note being made. A recording already running when the page appears
// is shown too, but it stays the user's: the page remembers whether it
// started the recording itself, so that skipping discards only its own.
//
// One per showing of the page; everything starts empty. Main thread only.
class ProofStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding window")
    Q_PROPERTY(Face face READ face NOTIFY changed)
    Q_PROPERTY(QString introText READ introText CONSTANT)
    Q_PROPERTY(QString startError READ startError NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY levelChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
    Q_PROPERTY(QVariantMap badge READ badge NOTIFY changed)
    Q_PROPERTY(bool noteReady READ noteReady NOTIFY changed)
    Q_PROPERTY(QString noteMarkdown READ noteMarkdown NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString slowText READ slowText NOTIFY changed)

public:
    enum class Face { Intro, Recording, Result };
    Q_ENUM(Face)

    static constexpr std::chrono::seconds noteDeadline{180};

    explicit ProofStepModel(AppViewModel& app, QObject* parent = nullptr);
    ~ProofStepModel() override;

    // The template a trial uses: the dictation template when it needs no
    // field filled in, else none (a plain recording).
    static std::optional<UserTemplate> trialTemplate(const QList<UserTemplate>& templates);

    Face face() const;
    static QString introText();
    QString startError() const;
    bool starting() const;
    double level() const;
    bool paused() const;
    QString elapsedText() const;
    ProofState proofState() const;
    QVariantMap badge() const;
    bool noteReady() const;
    QString noteMarkdown() const;
    QString failureText() const;
    QString slowText() const;
    // The failure's sentence when the note carries no message of its own,
    // and the one for a note that takes longer than the deadline; both send
    // the user to the notes list.
    static QString failureFallback();
    static QString slowSentence();

    const std::optional<QString>& proofSessionID() const { return m_proofSessionID; }
    bool usedTemplate() const { return m_usedTemplate; }
    // Whether the recording running now is the trial this page started.
    bool ownsActiveRecording() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    // Copies the captured duration into the page (the 0.5 s tick).
    Q_INVOKABLE void tick();

Q_SIGNALS:
    void changed();
    void levelChanged();
    void elapsedChanged();

private:
    std::optional<QString> recordingSessionID() const;
    std::optional<QString> activeTrialSessionID() const;
    void phaseChanged();
    void adopt();
    void faceMayHaveChanged();
    void leaveResultFace();
    void restartWait();
    void setNote(std::optional<NoteContent> note);
    static QCoro::Task<void> runStart(QPointer<ProofStepModel> self, QPointer<AppViewModel> app,
                                      std::optional<UserTemplate> trial);
    static QCoro::Task<void> runWait(QPointer<ProofStepModel> self, QCoro::Task<LiveRefresh::Outcome> poll,
                                     CancellationToken cancellation);
    static QCoro::Task<void> refreshOnce(QPointer<ProofStepModel> self, QPointer<AppViewModel> app, QString sessionID);

    QPointer<AppViewModel> m_app;
    std::optional<QString> m_proofSessionID;
    std::optional<QString> m_lastRecordingSessionID;
    bool m_usedTemplate = false;
    bool m_ownStartInFlight = false;
    bool m_ownsTrial = false;
    std::optional<NoteContent> m_noteContent;
    bool m_expired = false;
    double m_elapsedSnapshot = 0;
    Face m_face = Face::Intro;
    QTimer m_tick;
    std::optional<CancellationToken> m_wait;
};

} // namespace orvane
