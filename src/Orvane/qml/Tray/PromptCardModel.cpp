/*
 * Builds two kinds of card with fixed texts behind one pair of buttons; the factory used decides
 * what accepting and dismissing mean. A card does not remember being answered, so each call runs
 * its callback again.
 */
#include "Tray/PromptCardModel.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

namespace orvane {

using namespace Qt::StringLiterals;

PromptCardModel::PromptCardModel(bool ended, QString title, QString detail, std::function<void()> onAccept,
                                 std::function<void()> onDismiss, QObject* parent)
    : QObject(parent),
      m_ended(ended),
      m_title(std::move(title)),
      m_detail(std::move(detail)),
      m_onAccept(std::move(onAccept)),
      m_onDismiss(std::move(onDismiss))
{
}

PromptCardModel* PromptCardModel::meetingPrompt(const QString& appName, std::function<void()> onAccept,
                                                std::function<void()> onDismiss, QObject* parent)
{
    // The parent owns the card; without one the caller must delete it.
    return new PromptCardModel(false, u"Start opptak med "_s + OrvaneBrand::displayName(), appName + u" bruker mikrofonen"_s,
                               std::move(onAccept), std::move(onDismiss), parent);
}

PromptCardModel* PromptCardModel::meetingEnded(const QString& appName, std::function<void()> onContinue,
                                               std::function<void()> onStop, QObject* parent)
{
    // Here accepting lets the recording go on and dismissing stops it, so dismiss is not a neutral
    // way to close this card.
    return new PromptCardModel(true, u"Møtet i "_s + appName + u" er avsluttet"_s,
                               OrvaneBrand::displayName() + u" tar fortsatt opp"_s, std::move(onContinue), std::move(onStop),
                               parent);
}

void PromptCardModel::accept()
{
    // The action may replace this card (and delete it) before it returns.
    const std::function<void()> action = m_onAccept;
    // Calling an empty std::function throws, so a card without a callback does nothing instead.
    if (action)
        action();
}

void PromptCardModel::dismiss()
{
    // Copied for the same reason as in accept: the member would be destroyed along with the card
    // while it is still running.
    const std::function<void()> action = m_onDismiss;
    if (action)
        action();
}

} // namespace orvane
