#pragma once

#include <QObject>
#include <QPointer>

namespace orvane {

class AppViewModel;
class SessionComposeModel;
class SessionViewerWindow;

// The compose pane of a session window: made while the window's session has
// no note to show, handed each newer copy of that session the window loads,
// and gone once the session has its note. A generation reloads every
// session view; a discarded session closes the window. Lives as long as
// the window's content. Main thread only.
class SessionWindowCompose : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* compose READ composeObject NOTIFY composeChanged)

public:
    SessionWindowCompose(AppViewModel& model, SessionViewerWindow& viewer);
    ~SessionWindowCompose() override;

    // None while the window shows the note, loads or failed.
    SessionComposeModel* compose() const;
    QObject* composeObject() const;

Q_SIGNALS:
    void composeChanged();

private:
    void follow();

    QPointer<AppViewModel> m_model;
    SessionViewerWindow& m_viewer;
    QPointer<SessionComposeModel> m_compose;
};

} // namespace orvane
