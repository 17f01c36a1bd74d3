/*
 * Builds the JSON objects that tests pass to StoresPeer::setLists, one builder for each kind of
 * list item. Arguments cover what tests vary; the other fields get fixed values.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace orvane::test {

using namespace Qt::StringLiterals;

// Items as the back-end sends them.
struct StoreItems {
    // The default input type makes a template that TemplatesStore keeps in its user list. Pass
    // other types, or an empty list for a template without any restriction, to test that filter.
    static QJsonObject userTemplate(const QString& id, const QString& name, bool favourite = false,
                                    const QStringList& inputTypes = {u"audio"_s})
    {
        return {{u"id"_s, id},
                {u"name"_s, name},
                {u"is_favorite"_s, favourite},
                {u"use_count"_s, 0},
                {u"accepted_input_types"_s, QJsonArray::fromStringList(inputTypes)}};
    }
    static QJsonObject libraryTemplate(const QString& id, const QString& name, const QStringList& inputTypes = {u"audio"_s})
    {
        return {{u"id"_s, id}, {u"name"_s, name}, {u"accepted_input_types"_s, QJsonArray::fromStringList(inputTypes)}};
    }
    static QJsonObject routine(const QString& id, const QString& name)
    {
        // A default QJsonValue is null, so folder_id is sent as a key with a null value and is not
        // left out.
        const QJsonObject generate{{u"type"_s, u"generate"_s},
                                   {u"config"_s, QJsonObject{{u"template_id"_s, u"t-1"_s}, {u"folder_id"_s, QJsonValue()}}}};
        return {{u"id"_s, id}, {u"name"_s, name}, {u"actions"_s, QJsonArray{generate}}};
    }
    static QJsonObject entry(const QString& id, const QString& original, bool enabled = true)
    {
        return {{u"id"_s, id}, {u"entry_type"_s, u"term"_s}, {u"original"_s, original}, {u"is_enabled"_s, enabled}};
    }
    static QJsonObject pack(const QString& id, const QString& name, bool subscribed = false)
    {
        return {{u"id"_s, id}, {u"name"_s, name}, {u"terms"_s, QJsonArray{u"ord"_s}}, {u"is_subscribed"_s, subscribed}};
    }
};

} // namespace orvane::test
