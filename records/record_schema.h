#pragma once

#include <QString>

class RecordConnection;

// The records' tables, as this program knows them: the version that PRAGMA user_version holds.
constexpr int record_schema_version = 2;

// Brings the file up to record_schema_version in one transaction, step by step from the
// version it holds (0 for a new file). A file of a newer version is left as it is. False with
// *cause set.
bool migrate_records(RecordConnection& connection, QString* cause);
