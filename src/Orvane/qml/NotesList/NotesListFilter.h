#pragma once

#include "OrvaneClient/Presentation/SessionScope.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace orvane {

class AppViewModel;

// Which sessions the notes list shows: the sidebar's folder choice, which
// lives in the application model, and the list's own "Krever deg" filter;
// the query they make and the toolbar's words for them.
//
// The model must outlive it. Main thread only.
class NotesListFilter : public QObject {
    Q_OBJECT

public:
    explicit NotesListFilter(AppViewModel& model, QObject* parent = nullptr);

    // The query and the key of the folder choice and filter shown now.
    SessionScope sessionScope() const;
    QString scopeKey() const;

    bool needsYouOnly() const { return m_needsYouOnly; }
    void setNeedsYouOnly(bool value);
    bool showsNeedsYouBar() const;
    QString needsYouLabel() const;

    QString windowTitle() const;
    QString filterSymbol() const;
    // Of each folder: { id, name }.
    QVariantList folderEntries() const;

    void chooseAllFolders();
    void chooseUnfiled();
    // A folder the model no longer holds is not chosen.
    void chooseFolder(const QString& folderID);

Q_SIGNALS:
    void needsYouChanged();

private:
    AppViewModel& m_model;
    bool m_needsYouOnly = false;
};

} // namespace orvane
