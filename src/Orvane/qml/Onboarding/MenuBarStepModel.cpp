/*
 * Words the page that tells where the application stays once its window is closed. The locator
 * given at construction is asked for the tray's place, then and on each call of shown, and the
 * answer is kept in m_place. Title, explanation and spoken text are all derived from that value,
 * so changed is emitted only when it differs.
 */
#include "Onboarding/MenuBarStepModel.h"

#include "OrvaneClient/Config/OrvaneBrand.h"

#include <QTextDocumentFragment>

namespace orvane {

using namespace Qt::StringLiterals;

MenuBarStepModel::MenuBarStepModel(TrayLocator locator, QObject* parent) : QObject(parent), m_locator(std::move(locator))
{
    shown();
}

void MenuBarStepModel::shown()
{
    const std::optional<TrayPlace> place = m_locator ? m_locator() : std::nullopt;
    // When only one side has a value the first test already fails, so m_place is not dereferenced
    // while empty.
    const bool same = place.has_value() == m_place.has_value() &&
                      (!place || (place->icon == m_place->icon && place->screen == m_place->screen));
    m_place = place;
    if (!same)
        Q_EMIT changed();
}

QString MenuBarStepModel::corner(const TrayPlace& place)
{
    if (place.icon.isEmpty() || place.screen.isEmpty())
        return tr("oppe til høyre ↗");
    const QPoint centre = place.icon.center();
    // On a 1920 by 1080 screen at the origin the centre is (959, 539). A 24-pixel icon at (1880,
    // 4) has its centre at (1891, 15), which gives top right. A tie counts as bottom and as right.
    const bool top = centre.y() < place.screen.center().y();
    const bool right = centre.x() >= place.screen.center().x();
    if (top)
        return right ? tr("oppe til høyre ↗") : tr("oppe til venstre ↖");
    return right ? tr("nede til høyre ↘") : tr("nede til venstre ↙");
}

QString MenuBarStepModel::title(bool trayAvailable)
{
    const QString name = OrvaneBrand::displayName();
    return trayAvailable ? tr("%1 bor i panelet").arg(name) : tr("%1 bor i hovedvinduet").arg(name);
}

QString MenuBarStepModel::explanation(const std::optional<TrayPlace>& place)
{
    // The text is read as HTML, so inserted words are escaped.
    const QString name = OrvaneBrand::displayName().toHtmlEscaped();
    if (!place)
        return tr("Skrivebordet ditt har ikke noe systemstatusfelt, så %1 kan ikke vise et ikon der. Hovedvinduet er veien "
                  "inn: der starter du opptak, åpner innstillingene og avslutter. Lukker du vinduet, fortsetter %1 i "
                  "bakgrunnen; start %1 igjen fra programmenyen, så kommer hovedvinduet tilbake.")
            .arg(name);
    // One arg call with all three values fills the places in a single pass, so a percent sign in a
    // value is not taken for a placeholder.
    return tr("Se etter %1-ikonet %2 — der starter du opptak og finner alt du trenger. Lukker du vinduet, avslutter du "
              "<b>ikke</b> appen: %3 blir liggende i panelet så møtedeteksjonen alltid er klar til neste møte.")
        .arg(name, corner(*place).toHtmlEscaped(), name);
}

QString MenuBarStepModel::spokenExplanation() const
{
    // Parsing the HTML also turns the escaped characters back into plain ones.
    return QTextDocumentFragment::fromHtml(explanation()).toPlainText();
}

QString MenuBarStepModel::pinHint()
{
    return tr("Vil du ha %1 i oppgavelinja også? Fest %1 fra programmenyen. Da åpner et klikk på ikonet hovedvinduet.")
        .arg(OrvaneBrand::displayName());
}

} // namespace orvane
