// The keys of the key-value store, in one place: what the Desk, the print settings and the
// command-line tool keep between runs. Keys ending in ":" are prefixes of a family of keys.
#pragma once

#include <QString>

namespace kv {

inline const QString link = QStringLiteral("link");           // server, device id, token
inline const QString workspace = QStringLiteral("workspace"); // the workspace record
inline const QString members = QStringLiteral("members");     // {"list": [...]}
inline const QString account = QStringLiteral("account");     // the account record
inline const QString syncLog = QStringLiteral("sync_log");    // the 60 newest entries
inline const QString lastSync = QStringLiteral("last_sync");
inline const QString lastEmail = QStringLiteral("last_email");
inline const QString lastBackup = QStringLiteral("last_backup");
// Workspace settings changed here and not yet sent.
inline const QString workspaceChanges = QStringLiteral("workspace_changes");
inline const QString cursor = QStringLiteral("cursor"); // the finished pull's cursor
// Where a running pull stands (its cursor and next page), stored with each applied page.
inline const QString pullPlace = QStringLiteral("pull_place");
inline const QString toasted = QStringLiteral("toasted");       // notices already toasted
inline const QString alerted = QStringLiteral("alerted");       // desktop alerts already raised
inline const QString print = QStringLiteral("print");           // the print settings
inline const QString filePrefix = QStringLiteral("file:");      // + attachment id: its path
inline const QString passwordPrefix = QStringLiteral("pw:");    // + e-mail: offline verifier
inline const QString salesPrefix = QStringLiteral("sales_wa:"); // + server: sales number

} // namespace kv
