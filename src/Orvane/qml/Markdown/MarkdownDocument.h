#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

// A Markdown text as the rich text that MarkdownDocumentView draws, re-coloured
// when the colour scheme changes. A clicked link leaves the application only
// when its scheme is safe; a document that knows its own kinds of link
// (citations) takes those first. Main thread only.
class MarkdownDocument : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(QString html READ html NOTIFY htmlChanged)
    Q_PROPERTY(bool quietLinks READ quietLinks WRITE setQuietLinks NOTIFY htmlChanged)

public:
    using LinkOpener = std::function<void(const QUrl&)>;

    // The opener defaults to the desktop's.
    explicit MarkdownDocument(QObject* parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);
    QString html() const { return m_html; }
    bool quietLinks() const { return m_quietLinks; }
    void setQuietLinks(bool quiet);
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

    // A mouse-down in the document at (x, y) of a document of that size,
    // before the text reports a link under it.
    Q_INVOKABLE virtual void pressed(qreal x, qreal y, qreal width, qreal height);
    // A link of the rich text was clicked.
    Q_INVOKABLE void activateLink(const QString& link);

Q_SIGNALS:
    void markdownChanged();
    void htmlChanged();

protected:
    // Whether the document handled the link itself.
    virtual bool followOwnLink(const QString& link);

private:
    void rebuildHtml();

    QString m_markdown;
    QString m_html;
    bool m_quietLinks = false;
    LinkOpener m_openLink;
};

} // namespace orvane
