#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The tokens of a TokenFieldView and the caller's list they edit. The field
// shows `tokens`; text becomes tokens at every separator (comma, semicolon,
// line feed, tab), trimmed, empty ones dropped. The caller's list
// (`boundTokens`) is written only when editing ends, with repeats dropped;
// while the user edits, a new list from the caller waits until editing ends.
class TokenFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList boundTokens READ boundTokens WRITE setBoundTokens NOTIFY boundTokensChanged)
    Q_PROPERTY(QStringList tokens READ tokens NOTIFY tokensChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)

public:
    using QObject::QObject;

    QStringList boundTokens() const { return m_bound; }
    void setBoundTokens(const QStringList& tokens);
    QStringList tokens() const { return m_tokens; }
    bool editing() const { return m_editing; }

    Q_INVOKABLE void beginEditing();
    // Takes the tokens of `text` up to its last separator and returns the
    // rest, which stays in the field as typed text.
    Q_INVOKABLE QString absorb(const QString& text);
    Q_INVOKABLE void removeAt(int index);
    // The typed text becomes tokens too; the caller's list is set to the
    // field's tokens without repeats when that differs from it.
    Q_INVOKABLE void endEditing(const QString& typedText);

Q_SIGNALS:
    void boundTokensChanged();
    void tokensChanged();
    void editingChanged();
    // The user's edit, for the caller to store.
    void tokensEdited(const QStringList& tokens);

private:
    void setTokens(const QStringList& tokens);
    void setEditing(bool editing);

    QStringList m_bound;
    QStringList m_tokens;
    bool m_editing = false;
};

} // namespace orvane
