/*
 * Shows messages in a text view, echoes them to standard error and writes the view's text to a
 * file on request. outputMessage picks a prefix by type and has appendParagraph add the text, then
 * write_log_line prints the same message with its source position, and a fatal one ends the
 * process. The view's document is the only copy of the log kept here, so clearing it also empties
 * what save would write. write_log_line touches no widget and needs no dialog.
 */
#include "log/log_window_dialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

// QMessageLogContext leaves file and function null when the build records no source position, and
// passing null for %s is undefined in fprintf.
const char* or_null(const char* text)
{
    return text ? text : "(null)";
}

// printf-style format of the standard-error line, or nullptr for a type that is not shown.
const char* line_format(QtMsgType type)
{
    // Every format takes the same four arguments in the same order: text, file, unsigned line,
    // function. write_log_line passes them to whichever is chosen, so they must change together.
    switch (type) {
    case QtDebugMsg:
        return "Debug: %s (%s:%u, %s)\n";
    case QtWarningMsg:
        return "Warning: %s (%s:%u, %s)\n";
    case QtCriticalMsg:
        return "Critical: %s (%s:%u, %s)\n";
    case QtFatalMsg:
        return "Fatal: %s (%s:%u, %s)\n";
    case QtInfoMsg:
        return "Info: %s (%s:%u, %s)\n";
    }
    return nullptr;
}

} // namespace

void write_log_line(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    const char* format = line_format(type);
    if (!format)
        return;
    const QByteArray local = msg.toLocal8Bit();
    std::fprintf(stderr, format, local.constData(), or_null(context.file),
                 static_cast<unsigned>(context.line), or_null(context.function));
    // Pushes the line out now, because outputMessage may call abort() next, which need not flush
    // open streams.
    std::fflush(stderr);
}

LogWindowDialog::LogWindowDialog(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    text_view = new QTextBrowser(this);
    layout->addWidget(text_view);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    buttons->addStretch(10);

    clear_button = new QPushButton(tr("clear"), this);
    buttons->addWidget(clear_button);
    connect(clear_button, &QPushButton::clicked, text_view, &QTextBrowser::clear);

    save_button = new QPushButton(tr("save output"), this);
    buttons->addWidget(save_button);
    connect(save_button, &QPushButton::clicked, this, &LogWindowDialog::save);

    hide_button = new QPushButton(tr("hide log"), this);
    buttons->addWidget(hide_button);
    connect(
        hide_button, &QPushButton::clicked, this, [this] { hide(); }, Qt::DirectConnection);

    resize(600, 400);
}

void LogWindowDialog::outputMessage(QtMsgType type, const QMessageLogContext& context,
                                    const QString& msg)
{
    // The prefixes stay English in every language, like the messages: the log is for support.
    switch (type) {
    case QtDebugMsg:
        appendParagraph(tr("Debug: %1").arg(msg));
        break;
    case QtWarningMsg:
        appendParagraph(tr("Warning: %1").arg(msg));
        break;
    case QtCriticalMsg:
        appendParagraph(tr("CRITICAL: %1").arg(msg));
        break;
    case QtFatalMsg:
        appendParagraph(tr("FATAL: %1").arg(msg));
        break;
    case QtInfoMsg:
        appendParagraph(tr("%1").arg(msg));
        break;
    default:
        return;
    }
    // Comes before the abort, so that a fatal message's text is on standard error when the process
    // dies.
    write_log_line(type, context, msg);
    if (type == QtFatalMsg)
        std::abort();
}

// Like QTextEdit::append, but always as plain text: a message that happens to look like HTML
// must be shown and saved exactly as it was written.
void LogWindowDialog::appendParagraph(const QString& text)
{
    QScrollBar* scroll = text_view->verticalScrollBar();
    // Read before inserting, since new text can raise the maximum. At 300 of 300 the view follows
    // the new text; at 120 of 300 the user has scrolled back and the position is left alone.
    const bool at_end = scroll->value() >= scroll->maximum();

    QTextDocument* document = text_view->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // An empty document already has one block; inserting another would leave a blank first line.
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);

    if (at_end)
        scroll->setValue(scroll->maximum());
}

QString LogWindowDialog::askSaveFileName(const QString& caption, const QString& proposed,
                                         const QString& filters)
{
    return QFileDialog::getSaveFileName(this, caption, proposed, filters);
}

void LogWindowDialog::save()
{
    const QString name =
        askSaveFileName(tr("Save Log Output"), tr("%1/logfile.txt").arg(QDir::homePath()),
                        tr("Text Files (*.txt);;All Files (*)"));
    if (name.isEmpty())
        return;

    QFile file(name);
    // Opening for writing truncates an existing file, so its old content is gone from here on.
    if (!file.open(QIODevice::WriteOnly)) {
        QMessageBox::warning(this, tr("Error"),
                             tr("<nobr>File '%1'<br/>cannot be opened for writing.<br/><br/>The "
                                "log output could <b>not</b> be saved!</nobr>")
                                 .arg(name),
                             QMessageBox::Ok);
        return;
    }
    QTextStream out(&file);
    out << text_view->toPlainText();
    // The stream buffers its text, which must reach the file before close().
    out.flush();
    file.close();
}

// Neither Esc (which would close a dialog) nor Enter (which would press a button) acts here.
void LogWindowDialog::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

// Closing only hides the window; the log text is kept for the next time it is shown.
void LogWindowDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
}
