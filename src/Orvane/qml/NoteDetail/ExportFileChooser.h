#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

// Asks the user where an export goes through the view's save dialog: the
// view opens its dialog on requested() and answers with accept() or
// reject(). One question at a time; a new one cancels the one still open.
class ExportFileChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The note detail pane asks through its own.")

public:
    using QObject::QObject;

    // The chosen file, or none when the user cancelled.
    QCoro::Task<std::optional<QUrl>> choose(QString fileName, QString message);
    bool pending() const { return m_pending; }

    Q_INVOKABLE void accept(const QUrl& file);
    Q_INVOKABLE void reject();

Q_SIGNALS:
    // The dialog proposes fileName; message is its title.
    void requested(const QString& fileName, const QString& message);
    // An empty file is a cancellation.
    void answered(const QUrl& file);

private:
    bool m_pending = false;
};

} // namespace orvane
