#pragma once
// The schema file demo/schema.sql: the tables of the journal, a system
// database and an item bank, with their columns in the order the station
// reads them. The demo generator creates its databases from it and the tests
// check databases against it. The file is built into the program as the
// resource ":/demo/schema.sql".

#include <QString>
#include <QStringList>

#include <vector>

namespace orbita::demo {

enum class DbKind { Journal, System, Bank };

// The marker word of a kind in the schema file ("journal", "system", "bank").
QString dbKindName(DbKind kind);

struct SchemaColumn {
    QString name;
    QString declaredType;  // as written, e.g. "VARCHAR(255)", "INTEGER PRIMARY KEY"
};

struct SchemaTable {
    QString name;
    std::vector<SchemaColumn> columns;  // in position order
    QString createStatement;
};

// The text of the built-in schema file.
QString schemaText();

// The statements of one kind of database, comments removed, in file order.
// Throws std::runtime_error when the text has no section of that kind or a
// statement is not terminated.
QStringList schemaStatements(DbKind kind, const QString &text = schemaText());

// The tables of one kind of database as the CREATE TABLE statements define them.
std::vector<SchemaTable> schemaTables(DbKind kind, const QString &text = schemaText());

}  // namespace orbita::demo
