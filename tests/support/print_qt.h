/*
 * Lets GoogleTest print Qt values through overloads found by argument-dependent lookup, so they
 * stay in the global namespace beside the Qt types.
 */
#pragma once
// Qt texts, dates and values shown readably in test failure messages.

#include <QDate>
#include <QString>
#include <QVariant>

#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QDate& date, std::ostream* out)
{
    *out << (date.isValid() ? date.toString(Qt::ISODate).toStdString() : std::string("invalid date"));
}

inline void PrintTo(const QVariant& value, std::ostream* out)
{
    // A null value is settled first, since it would otherwise print like an empty text.
    if (value.isNull())
        *out << "null";
    else
        *out << value.metaType().name() << '(' << value.toString().toStdString() << ')';
}
