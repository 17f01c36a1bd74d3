#pragma once

#include "OrvaneClient/Sharing/SharedNoteDetail.h"
#include "OrvaneClient/Sharing/SharedNoteItem.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AppViewModel;

// The read-only reader of one note someone shared with the user: the note,
// who shared it, the other shared notes of its session, copying and export.
// Nothing here changes the note.
//
// Made by the shared-with-me pane for one selected row; the model must
// outlive it. Main thread only.
class SharedNoteDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shared-with-me pane makes one for each selected note.")
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString originText READ originText NOTIFY changed)
    Q_PROPERTY(QVariantList notePicker READ notePicker NOTIFY changed)
    Q_PROPERTY(int pickedIndex READ pickedIndex NOTIFY changed)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY changed)
    Q_PROPERTY(QString displayMarkdown READ displayMarkdown NOTIFY changed)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
    Q_PROPERTY(bool noteCopied READ noteCopied NOTIFY changed)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)
    Q_PROPERTY(QString exportError READ exportErrorText NOTIFY changed)
    Q_PROPERTY(QString pdfFileName READ pdfFileName NOTIFY changed)
    Q_PROPERTY(QString markdownFileName READ markdownFileName NOTIFY changed)

public:
    static const QString pdfExportFailed;
    static const QString fileSaveFailed;

    SharedNoteDetailModel(AppViewModel& model, SharedNoteItem listItem, QObject* parent = nullptr);

    const SharedNoteItem& listItem() const { return m_listItem; }
    const QString& shownNoteID() const { return m_shownNoteID; }
    const std::optional<SharedNoteDetail>& detail() const { return m_detail; }
    // "document", "error" or "loading".
    QString state() const;
    QString title() const;
    QString originText() const;
    // Of each shared note of the session: { id, title }; empty for one.
    QVariantList notePicker() const;
    int pickedIndex() const;
    bool hasContent() const;
    QString displayMarkdown() const;
    bool actionsEnabled() const { return hasContent() && !m_exportingPDF; }
    bool noteCopied() const { return m_noteCopied; }
    QString copyLabel() const { return m_noteCopied ? QStringLiteral("Kopiert!") : QStringLiteral("Kopier"); }
    QString exportErrorText() const { return m_exportError.value_or(QString()); }
    bool exportingPDF() const { return m_exportingPDF; }
    // The detail's session title, else its note title, else "Uten tittel".
    QString exportTitle() const;
    QString pdfFileName() const;
    QString markdownFileName() const;

    QCoro::Task<void> load();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void pickNote(const QString& noteID);
    // The content exactly as received, citation markup included.
    Q_INVOKABLE void copy();
    // Before the save panel opens; exportPDF with no file ends it.
    Q_INVOKABLE void beginPDFExport();
    Q_INVOKABLE void exportPDF(const QUrl& file);
    QCoro::Task<void> writePDF(QString noteID, QUrl file);
    Q_INVOKABLE void exportMarkdown(const QUrl& file);
    Q_INVOKABLE void clearExportError();

Q_SIGNALS:
    void changed();

private:
    void setExportError(std::optional<QString> value);

    AppViewModel& m_model;
    SharedNoteItem m_listItem;
    QString m_shownNoteID;
    std::optional<SharedNoteDetail> m_detail;
    bool m_loadFailed = false;
    bool m_noteCopied = false;
    bool m_exportingPDF = false;
    std::optional<QString> m_exportError;
    quint64 m_loadGeneration = 0;
};

} // namespace orvane
