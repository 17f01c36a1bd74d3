/*
 * Edits a copy, m_tokens, of the caller's list, m_bound. Between beginEditing and endEditing a new
 * bound list no longer replaces the copy; absorb and removeAt change the copy alone, and
 * endEditing writes it back.
 */
#include "OrvaneDesign/Controls/TokenFieldModel.h"

#include "OrvanePlatform/ArrayFieldTokenizer.h"

namespace orvane {

void TokenFieldModel::setBoundTokens(const QStringList& tokens)
{
    if (tokens != m_bound) {
        m_bound = tokens;
        Q_EMIT boundTokensChanged();
    }
    if (!m_editing)
        setTokens(m_bound);
}

void TokenFieldModel::beginEditing()
{
    setEditing(true);
}

QString TokenFieldModel::absorb(const QString& text)
{
    qsizetype last = -1;
    for (const QChar separator : ArrayFieldTokenizer::separators())
        last = std::max(last, text.lastIndexOf(separator));
    if (last < 0)
        return text;
    // For "a, b;c" last is 4: "a, b" goes to the tokenizer and "c" stays typed.
    setTokens(m_tokens + ArrayFieldTokenizer::tokens(text.left(last)));
    return text.mid(last + 1);
}

void TokenFieldModel::removeAt(int index)
{
    if (index < 0 || index >= m_tokens.size())
        return;
    QStringList tokens = m_tokens;
    tokens.removeAt(index);
    setTokens(tokens);
}

void TokenFieldModel::endEditing(const QString& typedText)
{
    setTokens(m_tokens + ArrayFieldTokenizer::tokens(typedText));
    // Cleared before the bound list's signals, so a handler that assigns boundTokens also updates
    // the shown tokens.
    setEditing(false);
    const QStringList edited = ArrayFieldTokenizer::uniqueTokens(m_tokens, {});
    if (edited != m_bound) {
        m_bound = edited;
        Q_EMIT boundTokensChanged();
        Q_EMIT tokensEdited(edited);
    }
    // Drops repeats from the field even when nothing was committed: a, b, a over a bound a, b.
    setTokens(m_bound);
}

void TokenFieldModel::setTokens(const QStringList& tokens)
{
    if (tokens == m_tokens)
        return;
    m_tokens = tokens;
    Q_EMIT tokensChanged();
}

void TokenFieldModel::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    Q_EMIT editingChanged();
}

} // namespace orvane
