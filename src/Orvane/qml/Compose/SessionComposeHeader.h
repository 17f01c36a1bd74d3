#pragma once

#include "OrvaneAppCore/Stores/SessionTitleSaveQueue.h"
#include "OrvaneAppCore/Stores/TitleRestTimer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class AppViewModel;
class SessionComposeModel;

// The head of the compose pane: the session's title as typed and its
// saving, the date, the status badge and where the recording runs.
class SessionComposeHeader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The compose pane makes its own.")
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY titleChanged)
    Q_PROPERTY(TitleStatus titleStatus READ titleStatus NOTIFY titleChanged)
    Q_PROPERTY(QString titleError READ titleError NOTIFY titleChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY changed)
    Q_PROPERTY(QString badgeSymbol READ badgeSymbol NOTIFY changed)
    Q_PROPERTY(int badgeKind READ badgeKind NOTIFY changed)
    Q_PROPERTY(QString originLabel READ originLabel NOTIFY changed)
    Q_PROPERTY(QString originSymbol READ originSymbol NOTIFY changed)

public:
    enum class TitleStatus { Idle, Saving, Saved, Failed };
    Q_ENUM(TitleStatus)

    explicit SessionComposeHeader(SessionComposeModel& compose);

    const QString& titleDraft() const { return m_titleDraft; }
    void setTitleDraft(const QString& title);
    TitleStatus titleStatus() const { return m_titleStatus; }
    const QString& titleError() const { return m_titleError; }
    bool hasInFlightSave() const { return m_titleSaves.hasInFlightSave(); }
    QString dateText() const;
    QString badgeLabel() const;
    QString badgeSymbol() const;
    // StatusBadge::Kind as a number.
    int badgeKind() const;
    QString originLabel() const;
    QString originSymbol() const;

    void cancelTitleRest() { m_titleRest.cancel(); }
    Q_INVOKABLE void submitTitle();
    // Saves the title notes are asked for under, when it is not saved yet;
    // throws the last failure when no newer title follows it.
    static QCoro::Task<void> saveBeforeGenerating(QPointer<SessionComposeHeader> self, QPointer<AppViewModel> model,
                                                  QString title);

Q_SIGNALS:
    void titleChanged();
    void changed();

private:
    void setTitleStatus(TitleStatus status, const QString& error = {});
    void restartTitleRest();
    static QCoro::Task<void> runTitleSave(QPointer<SessionComposeHeader> self, QPointer<AppViewModel> model,
                                          SessionTitleSaveQueue::Submission submission);
    // Saves the submission and whatever the queue asks next; throws the last
    // failure when no newer title follows it.
    static QCoro::Task<void> saveTitles(QPointer<SessionComposeHeader> self, QPointer<AppViewModel> model,
                                        SessionTitleSaveQueue::Submission submission);

    SessionComposeModel& m_compose;
    QString m_titleDraft;
    SessionTitleSaveQueue m_titleSaves;
    TitleRestTimer m_titleRest;
    TitleStatus m_titleStatus = TitleStatus::Idle;
    QString m_titleError;
};

} // namespace orvane
