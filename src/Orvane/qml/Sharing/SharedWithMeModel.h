#pragma once

#include "Sharing/SharedNoteRows.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;
class SharedNoteDetailModel;

// The notes others shared with the user: the whole list, loaded once each
// time it is shown and again on "Oppdater" and whenever the sessions
// revision moves; the selected note opens read-only beside it.
//
// Made by the application with its model, which must outlive it. Main
// thread only.
class SharedWithMeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application hands the shared-with-me pane its model.")
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString listState READ listState NOTIFY stateChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY stateChanged)
    Q_PROPERTY(QString selectedNoteID READ selectedNoteIDText WRITE selectText NOTIFY selectionChanged)
    Q_PROPERTY(SharedNoteDetailModel* detail READ detail NOTIFY selectionChanged)

public:
    explicit SharedWithMeModel(AppViewModel& model, QObject* parent = nullptr);
    ~SharedWithMeModel() override;

    QAbstractItemModel* rows() { return &m_rows; }
    const QList<SharedNoteItem>& items() const { return m_rows.items(); }
    // "error", "loading", "empty" or "content".
    QString listState() const;
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    bool isLoading() const { return m_isLoading; }
    QString selectedNoteIDText() const { return m_selectedNoteID.value_or(QString()); }
    void selectText(const QString& noteID);
    std::optional<SharedNoteItem> selectedItem() const;
    // The reader of the selected note; a new one for each selection.
    SharedNoteDetailModel* detail() const { return m_detail; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // "Oppdater" and "Prøv igjen".
    Q_INVOKABLE void refresh();
    QCoro::Task<void> load();

Q_SIGNALS:
    void stateChanged();
    void selectionChanged();

private:
    void restart();
    void setSelected(std::optional<QString> noteID);

    AppViewModel& m_model;
    SharedNoteRowsModel m_rows;
    std::optional<QString> m_selectedNoteID;
    SharedNoteDetailModel* m_detail = nullptr;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    int m_refreshToken = 0;
    QString m_loadedKey;
    bool m_shown = false;
    quint64 m_generation = 0;
};

} // namespace orvane
