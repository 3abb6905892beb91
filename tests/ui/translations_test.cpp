// The translation files as translators leave them: every message translated, its placeholders
// kept, every character in the window's font, and the compiled-in translation giving the same
// text as the file.

#include "base/language.h"
#include "resources/resource_registration.h"
#include "tests/support/log_capture.h"
#include "ui/fonts.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Reads the .ts files into Message records and holds each record against the window's font and the
// compiled-in translation. initTestCase() loads the font and one compiled translator per language
// that languages() finds, message_data() makes a row of each record, and message() looks up the
// translator of its row's language. The translators are asked directly and never installed, so the
// application's own texts stay as they are.
struct Message
{
    QString context;
    QString source;
    QString translation;
    bool finished = true;
};

// Relies on the order within the file: a context's name stands before its messages, and a
// message's start tag appends the record that source and translation then fill through last(). A
// file that cannot be opened or parsed ends the program, so no table is built from half a file.
QList<Message> read_ts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.append({context, QString(), QString(), true});
        } else if (xml.name() == QLatin1String("source")) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // A type attribute, such as "unfinished" or "vanished", marks a translation that is
            // not in force.
            messages.last().finished = xml.attributes().value("type").isEmpty();
            messages.last().translation = xml.readElementText();
        }
    }
    if (xml.hasError())
        qFatal("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    return messages;
}

// Gives a set, so order and repeats do not count: "%1 of %2" and "%2: %1" both give {%1, %2}.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d+"));
    QSet<QString> found;
    auto matches = placeholder.globalMatch(text);
    while (matches.hasNext())
        found << matches.next().captured();
    return found;
}

QStringList languages()
{
    QStringList found;
    // Drops the 4 characters of "vfu_" and the 3 of ".ts": "vfu_de.ts" has 9, so mid(4, 2) leaves
    // "de".
    for (const QString& name : QDir(VFU_TRANSLATIONS_DIR).entryList({"vfu_*.ts"}, QDir::Files))
        found << name.mid(4, name.size() - 7);
    return found;
}

} // namespace

// Lets a Message be a column of the test table; the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(Message)

class TranslationsTest : public QObject
{
    Q_OBJECT

    QMap<QString, QTranslator*> compiled;

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(":resources/settings_GUI.json")))
            register_resources();
        LogCapture quiet;
        QVERIFY(!load_fonts().isEmpty());
        QVERIFY(!languages().isEmpty());
        for (const QString& language : languages()) {
            auto* translator = new QTranslator(this);
            QVERIFY2(load_translation(*translator, {language}), qPrintable(language));
            compiled.insert(language, translator);
        }
    }

    void message_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Message>("message");
        for (const QString& language : languages()) {
            const QString path = QStringLiteral(VFU_TRANSLATIONS_DIR "/vfu_%1.ts").arg(language);
            for (const Message& message : read_ts(path)) {
                const QString row = language + ": " + message.context + ": " +
                                    message.source.left(40).replace('\n', ' ');
                QTest::newRow(qPrintable(row)) << language << message;
            }
        }
    }

    void message()
    {
        QFETCH(QString, language);
        QFETCH(Message, message);

        QVERIFY2(message.finished && !message.translation.isEmpty(), "not translated");
        QCOMPARE(placeholders(message.translation), placeholders(message.source));

        const QString family = load_fonts();
        // A raw font is a single font without substitutes, so a glyph missing from one weight
        // shows here, where a label would quietly borrow it from another font.
        for (bool bold : {false, true}) {
            QFont font(family);
            font.setBold(bold);
            const QRawFont raw = QRawFont::fromFont(font);
            for (const QChar c : message.translation) {
                if (c != '\n')
                    QVERIFY2(raw.supportsCharacter(c),
                             qPrintable(QString("no glyph for U+%1 '%2'")
                                            .arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                            .arg(c)));
            }
        }

        // translate() returns an empty text for a context and source it does not know, so a
        // message absent from the compiled file fails here too.
        const QString built = compiled.value(language)->translate(
            message.context.toUtf8().constData(), message.source.toUtf8().constData());
        QCOMPARE(built, message.translation);
    }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
