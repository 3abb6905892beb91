#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QTextBrowser;

// Shows the log messages, one paragraph each, echoes them to standard error and saves them.
class LogWindowDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LogWindowDialog(QWidget* parent = nullptr);

    QTextBrowser* text_view;
    QPushButton* clear_button;
    QPushButton* save_button;
    QPushButton* hide_button;

public slots:
    void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& msg);

protected slots:
    void save();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Asks the user for the file to save to; an empty result means cancelled.
    virtual QString askSaveFileName(const QString& caption, const QString& proposed,
                                    const QString& filters);

private:
    void appendParagraph(const QString& text);
};

// Writes the standard-error line of one message (nothing for unknown types). The dialog uses it
// for every message it shows; message_handler uses it alone for a fatal message that cannot wait
// for the GUI thread.
void write_log_line(QtMsgType type, const QMessageLogContext& context, const QString& msg);
