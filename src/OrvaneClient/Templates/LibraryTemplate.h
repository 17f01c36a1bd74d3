/*
 * Holds one library template as plain data. The defaulted equality compares every member, so an
 * optional text left unset differs from one that holds an empty text.
 */
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// A template of the shared library.
struct LibraryTemplate {
    QString id;
    QString name;
    std::optional<QString> description;
    std::optional<QString> category;
    std::optional<QString> slug;
    std::optional<QString> icon;
    bool isInCollection = false;
    bool isDeprecated = false;
    std::optional<QStringList> acceptedInputTypes;

    static LibraryTemplate fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const LibraryTemplate&, const LibraryTemplate&) = default;
};

} // namespace orvane
