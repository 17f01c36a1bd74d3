#pragma once

#include "OrvaneAppCore/Stores/SessionTitleSaveQueue.h"
#include "OrvaneAppCore/Stores/TitleRestTimer.h"
#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneClient/Wire/SessionListItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class NoteDetailPane;

// The head of a session's pane: the editable title and its saving, the date,
// the status badge and origin, and the step between the session's notes.
class NoteDetailHeader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of a note detail pane")
    Q_PROPERTY(QString titleDraft READ titleDraft WRITE setTitleDraft NOTIFY changed)
    Q_PROPERTY(QString titlePlaceholder READ titlePlaceholder CONSTANT)
    Q_PROPERTY(bool titleChanged READ titleChanged NOTIFY changed)
    Q_PROPERTY(TitleStatus titleStatus READ titleStatus NOTIFY changed)
    Q_PROPERTY(QString titleError READ titleError NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateTextValue NOTIFY changed)
    Q_PROPERTY(bool hasStatusBadge READ hasStatusBadge NOTIFY changed)
    Q_PROPERTY(QString badgeSymbol READ badgeSymbol NOTIFY changed)
    Q_PROPERTY(int badgeKind READ badgeKind NOTIFY changed)
    Q_PROPERTY(QString badgeLabel READ badgeLabel NOTIFY changed)
    Q_PROPERTY(QString originLabel READ originLabel NOTIFY changed)
    Q_PROPERTY(QString originSymbol READ originSymbol NOTIFY changed)
    Q_PROPERTY(bool showsNavigation READ showsNavigation NOTIFY changed)
    Q_PROPERTY(QString navigationText READ navigationText NOTIFY changed)
    Q_PROPERTY(QStringList noteTitles READ noteTitles NOTIFY changed)
    Q_PROPERTY(int selectedNoteIndex READ selectedNoteIndexValue NOTIFY changed)
    Q_PROPERTY(QString selectedNoteTitle READ selectedNoteTitle NOTIFY changed)
    Q_PROPERTY(bool canSelectPrevious READ canSelectPrevious NOTIFY changed)
    Q_PROPERTY(bool canSelectNext READ canSelectNext NOTIFY changed)

public:
    enum class TitleStatus { Idle, Saving, Saved, SaveFailed };
    Q_ENUM(TitleStatus)

    explicit NoteDetailHeader(NoteDetailPane& pane);

    QString titleDraft() const { return m_titleDraft; }
    void setTitleDraft(const QString& title);
    static QString titlePlaceholder();
    bool titleChanged() const;
    TitleStatus titleStatus() const { return m_titleStatus; }
    QString titleError() const { return m_titleError; }
    Q_INVOKABLE void submitTitle();

    std::optional<StatusBadge> statusBadge() const;
    bool hasStatusBadge() const { return statusBadge().has_value(); }
    QString badgeSymbol() const;
    int badgeKind() const;
    QString badgeLabel() const;
    // Only a live or paused recording of another origin carries one.
    RecordingPresentation recordingPresentation() const;
    QString originLabel() const;
    QString originSymbol() const;
    std::optional<QString> dateText() const;
    QString dateTextValue() const { return dateText().value_or(QString()); }
    // "d. MMMM yyyy 'kl.' HH:mm" in Norwegian, of an internet date-time.
    static std::optional<QString> sessionDetailDateText(const std::optional<QString>& createdAt);

    bool showsNavigation() const;
    QString navigationText() const;
    // The title of each of the session's notes, in the session's order.
    QStringList noteTitles() const;
    // -1 when the selected note is not among the session's notes.
    int selectedNoteIndexValue() const;
    QString selectedNoteTitle() const;
    static QString noteItemTitle(const SessionNoteItem& item);
    bool canSelectPrevious() const;
    bool canSelectNext() const;
    // The picker's choice; an index outside the list is ignored.
    Q_INVOKABLE void selectNoteAt(int index);
    Q_INVOKABLE void selectPrevious();
    Q_INVOKABLE void selectNext();

    // For the pane: a session loaded afresh takes its title; a newer name
    // from the back-end is followed; the pane's coming and leaving starts
    // and ends the wait before a typed title is saved.
    void takeUpTitle();
    void followNewerTitle();
    void clearTitleStatus();
    void restartTitleDebounce();
    void leave(bool onScreen);
    // Another session is about to take the pane: a title typed and not yet
    // saved is saved first, on the session it was typed for.
    void saveBeforeLeaving();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> saveTitle(SessionTitleSaveQueue::Submission submission);

    NoteDetailPane& m_pane;
    QString m_titleDraft;
    SessionTitleSaveQueue m_titleSaves{QString(), QString()};
    TitleStatus m_titleStatus = TitleStatus::Idle;
    QString m_titleError;
    TitleRestTimer m_titleDebounce;
};

} // namespace orvane
