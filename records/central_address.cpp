#include "records/central_address.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

const QString no_password = QStringLiteral(
    "the address holds a password; give it without one and put the password in ~/.pgpass "
    "(host:port:database:user:password, mode 0600) or PGPASSFILE");

// The libpq options that an address may carry, by name: the connection's security and its
// patience. Any other name is refused, so that a misspelt one does not pass unnoticed.
const QStringList known_options = {
    QStringLiteral("sslmode"),          QStringLiteral("connect_timeout"),
    QStringLiteral("sslrootcert"),      QStringLiteral("sslcert"),
    QStringLiteral("sslkey"),           QStringLiteral("sslcrl"),
    QStringLiteral("application_name"), QStringLiteral("target_session_attrs"),
};

const QStringList ssl_modes = {
    QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
    QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full"),
};

// Qt's driver joins the options with spaces into libpq's connection string: a value with a
// space, a quote or a ';' in it could add an option of its own.
bool plain_value(const QString& value)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._/~:+-]+$"));
    return plain.match(value).hasMatch();
}

bool refuse(QString* error, const QString& words)
{
    *error = words;
    return false;
}

} // namespace

const QString CentralAddress::setting_name = QStringLiteral("central_address");

bool CentralAddress::parse(const QString& text, CentralAddress* address, QString* error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Before anything else: no message may repeat an address that holds a password.
    if (!url.password().isEmpty() || text.contains(QLatin1String("password="), Qt::CaseInsensitive))
        return refuse(error, no_password);
    // A ':' after the user with nothing behind it is a password left empty, still one too many.
    if (url.userInfo().contains(QLatin1Char(':')))
        return refuse(error, no_password);
    if (!url.isValid())
        return refuse(error, QStringLiteral("the central address is no URL (postgresql://user@"
                                            "host:port/database)"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
        return refuse(error, QStringLiteral("the central address must start with "
                                            "postgresql:// (a PostgreSQL server)"));
    CentralAddress parsed;
    parsed.host = url.host();
    if (parsed.host.isEmpty())
        return refuse(error, QStringLiteral("the central address names no host "
                                            "(postgresql://user@host:port/database)"));
    parsed.port = url.port(5432);
    if (parsed.port < 1)
        return refuse(error, QStringLiteral("the central address's port is no number"));
    parsed.database = url.path().mid(1);
    if (parsed.database.isEmpty() || parsed.database.contains(QLatin1Char('/')))
        return refuse(error, QStringLiteral("the central address names no database "
                                            "(postgresql://user@host:port/database)"));
    parsed.user = url.userName();
    const QList<QPair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& item : items) {
        if (!known_options.contains(item.first))
            return refuse(error, QStringLiteral("the central address has an option that is not "
                                                "known here: '%1' (known: %2)")
                                     .arg(item.first, known_options.join(QStringLiteral(", "))));
        if (!plain_value(item.second))
            return refuse(error, QStringLiteral("the central address's %1 holds characters that "
                                                "it may not hold")
                                     .arg(item.first));
        if (item.first == QLatin1String("sslmode") && !ssl_modes.contains(item.second))
            return refuse(error, QStringLiteral("sslmode must be one of %1")
                                     .arg(ssl_modes.join(QStringLiteral(", "))));
        bool number = true;
        if (item.first == QLatin1String("connect_timeout") &&
            (item.second.toInt(&number) < 1 || !number))
            return refuse(error, QStringLiteral("connect_timeout must be a number of seconds"));
        parsed.options << item.first + QLatin1Char('=') + item.second;
    }
    *address = parsed;
    return true;
}

QString CentralAddress::text() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(host);
    if (port != 5432)
        url.setPort(port);
    url.setUserName(user);
    url.setPath(QLatin1Char('/') + database);
    if (!options.isEmpty())
        url.setQuery(options.join(QLatin1Char('&')));
    return url.toString(QUrl::FullyEncoded);
}

QString CentralAddress::connect_options(int timeout_s) const
{
    QStringList all = options;
    const bool timed = std::any_of(all.cbegin(), all.cend(), [](const QString& option) {
        return option.startsWith(QLatin1String("connect_timeout="));
    });
    if (!timed)
        all << QStringLiteral("connect_timeout=%1").arg(std::max(2, timeout_s));
    // A network that drops packets would otherwise keep a send (and a program's end, which
    // waits for it) for many minutes.
    all << QStringLiteral("tcp_user_timeout=%1").arg(std::max(2, timeout_s) * 2000);
    return all.join(QLatin1Char(';'));
}
