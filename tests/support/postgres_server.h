// PostgresServer: a PostgreSQL 15 server of the test's own on a free loopback port, with a
// user "vfu" who logs in with a password (SCRAM) from a password file of the fixture's own, and
// a database "records" of theirs. It can be stopped, killed and started again on the same data
// and port; query() runs SQL as the server's superuser.
//
//   PostgresServer server;
//   QVERIFY2(server.start(), qPrintable(server.error()));
//   qputenv("PGPASSFILE", server.passfile().toLocal8Bit());
//   ... postgresql://vfu@127.0.0.1:<port>/records ...
//   server.query("SELECT count(*) FROM unit_attempts")
//
// The test starts it itself; under Wine it is postgres_server_launcher's, on this machine.
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "tests/support/remote_postgres_server.h"
using PostgresServer = RemotePostgresServer;
#else
#include "tests/support/local_postgres_server.h"
using PostgresServer = LocalPostgresServer;
#endif
