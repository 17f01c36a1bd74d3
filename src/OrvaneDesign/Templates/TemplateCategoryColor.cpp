/*
 * Maps a category's text to a palette colour in two static steps: known() turns the text into an
 * enumerator and token() turns that into a colour token. The thumbnail style calls the same two,
 * so a template's sketch and its colour rest on one reading of the category.
 */
#include "OrvaneDesign/Templates/TemplateCategoryColor.h"

#include "OrvaneDesign/QmlSupport.h"
namespace orvane {

TemplateCategoryColor::TemplateCategoryColor(QObject* parent) : QObject(parent)
{
    // The colour is computed on each read, so a new scheme must be announced here or bindings
    // would keep the old colour.
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &TemplateCategoryColor::changed);
}

TemplateCategoryColor::Known TemplateCategoryColor::known(const QString& category)
{
    const QString key = category.toLower();
    if (key == u"meeting")
        return Known::meeting;
    if (key == u"dictation")
        return Known::dictation;
    if (key == u"communication")
        return Known::communication;
    if (key == u"productivity")
        return Known::productivity;
    if (key == u"specialized")
        return Known::specialized;
    if (key == u"document")
        return Known::document;
    return Known::none;
}

OrvaneColor::Token TemplateCategoryColor::token(const QString& category)
{
    using T = OrvaneColor::Token;
    switch (known(category)) {
    case Known::meeting:
        return T::systemBlue;
    case Known::dictation:
        return T::systemPurple;
    case Known::communication:
        return T::systemTeal;
    case Known::productivity:
        return T::systemOrange;
    case Known::specialized:
        return T::systemIndigo;
    case Known::document:
        return T::systemBrown;
    case Known::none:
        break;
    }
    return T::secondaryLabel;
}

void TemplateCategoryColor::setCategory(const QString& category)
{
    // Compares the raw text: going from "meeting" to "Meeting" notifies although the colour stays.
    if (assignChanged(m_category, category))
        Q_EMIT changed();
}

} // namespace orvane
