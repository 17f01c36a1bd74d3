#pragma once

#include "OrvaneClient/Presentation/PostStopWord.h"
#include "OrvaneDesktopAppCore/RecordingBannerRule.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;
class LiveRecording;

// The main window's recording strip: live while a recording starts, runs,
// is paused or is saved, then the state the finished recording reached on
// the server, with the action it needs of the user and a close button,
// until the rule hides it. The live form acts through the live recording;
// the post-stop form through the model. Main thread only.
class RecordingBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString bar READ barName NOTIFY barChanged)
    Q_PROPERTY(orvane::LiveRecording* live READ live CONSTANT)
    Q_PROPERTY(QString postStopIcon READ postStopIcon NOTIFY barChanged)
    Q_PROPERTY(QString postStopLabel READ postStopLabel NOTIFY barChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY barChanged)

public:
    // The needs-you action a post-stop banner offers; none while settling
    // and for states the user need not act on from here.
    static std::optional<QString> actionTitle(const PostStopWord& word);
    // The rule applied to the model's state.
    static RecordingBannerRule::Bar barOf(const AppViewModel& model);

    // Without a model the bar is what setBar gives, and the post-stop
    // actions do nothing.
    RecordingBannerModel(LiveRecording& live, AppViewModel* model, QObject* parent = nullptr);
    ~RecordingBannerModel() override;

    RecordingBannerRule::Bar bar() const { return m_bar; }
    void setBar(RecordingBannerRule::Bar bar);
    QString barName() const;
    LiveRecording* live() const { return m_live; }
    QString postStopIcon() const;
    QString postStopLabel() const;
    QString actionTitle() const;

    // The needs-you action: the notes list opens at the finished session.
    Q_INVOKABLE void performAction();
    // "Skjul": the finished recording is no longer followed.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void barChanged();

private:
    void refreshBar();

    LiveRecording* m_live;
    QPointer<AppViewModel> m_model;
    RecordingBannerRule::Bar m_bar = RecordingBannerRule::Bar::hidden();
};

} // namespace orvane
