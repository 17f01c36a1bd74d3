/*
 * Reads, adds, marks and attaches note templates through the REST back-end. Most calls are one
 * request with a decoded answer. Listing the user's templates differs: it works on the raw bytes,
 * because they are read twice, once for the values and once for the order of the schema fields,
 * and the two results are joined by template ID.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "OrvaneClient/Templates/AttachTemplateBody.h"
#include "OrvaneClient/Templates/TemplateFieldOrder.h"

#include <QJsonObject>

namespace orvane {

// Decodes the answer, then rebuilds the list with each template given its field order, keeping the
// sequence in which the templates arrived.
QCoro::Task<QList<UserTemplate>> DravikClient::listUserTemplates()
{
    // getData is used instead of get because the field order has to be read from the undecoded
    // bytes.
    const QByteArray bytes = co_await getData(QStringLiteral("/api/user-templates"), "application/json");
    const QList<UserTemplate> templates = decodedList<UserTemplate>(parseAnswer(bytes));
    // The JSON reader sorts object keys; the raw bytes still hold the order
    // in which the back-end wrote each schema.
    const QHash<QString, QStringList> order = TemplateFieldOrder::fieldOrder(bytes);
    if (templates.isEmpty())
        co_return templates;
    QList<UserTemplate> ordered;
    ordered.reserve(templates.size());
    for (const UserTemplate& userTemplate : templates) {
        // Stays empty when no order was found for this ID; the template is then still listed, and
        // withFieldOrder is told that there is no known order.
        std::optional<QStringList> keys;
        if (!order.isEmpty()) {
            const auto found = order.constFind(userTemplate.id);
            if (found != order.cend())
                keys = *found;
        }
        ordered.append(userTemplate.withFieldOrder(keys));
    }
    co_return ordered;
}

QCoro::Task<QList<LibraryTemplate>> DravikClient::listTemplateLibrary()
{
    co_return decodedList<LibraryTemplate>(co_await get(QStringLiteral("/api/template-library")));
}

// The POST carries an empty JSON object, since the path alone names the template. The returned
// template has not been through withFieldOrder; that happens in listUserTemplates.
QCoro::Task<UserTemplate> DravikClient::addLibraryTemplate(QString libraryTemplateID)
{
    const QString path = QStringLiteral("/api/template-library/") + pathSegment(libraryTemplateID) + QStringLiteral("/add");
    co_return decoded<UserTemplate>(co_await post(path, QJsonObject{}));
}

QCoro::Task<UserTemplate> DravikClient::setTemplateFavorite(QString userTemplateID, bool isFavorite)
{
    const QString path = QStringLiteral("/api/user-templates/") + pathSegment(userTemplateID);
    // The PATCH body holds this one member and no other field of the template.
    const QJsonObject body{{QStringLiteral("is_favorite"), isFavorite}};
    co_return decoded<UserTemplate>(co_await patch(path, body));
}

// Attaching a template creates a note under the session, which is why the path ends in notes and
// the answer is a NoteSummary. An absent generationMode is handed to the body as absent; no
// default is chosen here.
QCoro::Task<NoteSummary> DravikClient::attachTemplate(QString sessionID, QString userTemplateID,
                                                      std::optional<QString> generationMode)
{
    const QString path = QStringLiteral("/api/sessions/") + pathSegment(sessionID) + QStringLiteral("/notes");
    AttachTemplateBody body;
    body.userTemplateId = std::move(userTemplateID);
    body.generationMode = std::move(generationMode);
    co_return decoded<NoteSummary>(co_await post(path, body.toJson()));
}

} // namespace orvane
