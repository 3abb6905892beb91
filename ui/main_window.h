#pragma once

#include "base/platform.h"
#include "ui/window_model.h"

#include <QMainWindow>

class InstallButton;
class ProgressBar;
class QKeyEvent;
class QLabel;
class QWidget;

// The program's only window: the background picture of the device with the instructions over
// it, the install button, the progress bar in the button's place and the rings of the
// settings. Everything is laid out in design pixels of a 665 x 517 window times scale.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Sized and centred, with no button, bar or labels yet; model is not owned.
    MainWindow(WindowModel* model, QWidget* parent = nullptr);

    // How wide the status line's text may be, in pixels: from the status label's left edge to
    // a margin of 8 design pixels before the window's right edge.
    int status_room() const;

    WindowModel* settings;
    QWidget* central_widget;
    QLabel* status_label = nullptr;  // the "status_noDev" label; the wiring sets its text
    bool downloadMode = false;       // whether the install button is enabled
    bool download_forbidden = false; // set for good: the button never enables
    double scale = 1.0;              // design pixels to screen pixels
    InstallButton* install_button = nullptr;
    ProgressBar* progress_bar = nullptr;

    // Fixed size and position of the window, rectangle of the button and the bar; hides the
    // bar.
    void place_widgets();

signals:
    void finished(); // the user asked to quit (Q or Esc); the window stays open
    void downloadModeChanged();

public slots:
    void enableDownload();
    void disableDownload();
    // Disables the button for good, whatever the flow or the A key ask for later.
    void forbidDownload();
    void toggleDownload();
    void updateDownloadMode();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Font pixels per label "size" unit; 0 until the first label with a size is created.
extern double label_pixel_factor;

// Design pixels to screen pixels: 1.0 on macOS, else logical DPI / 96.
double window_scale(PlatformOS platform, double logical_dpi);
// The factor for label font sizes: physical DPI / 110, times 1.3 on Windows.
double label_pixel_factor_for(PlatformOS platform, double physical_dpi);
// trunc(size x factor).
int label_pixel_size(int size, double factor);

// Builds the window from the model: button, labels, bar and circles. Ends the program with a
// fatal message when the model has no "status_noDev" text.
MainWindow* create_main_window(WindowModel* model, QWidget* parent, bool use_simulator);

// Creates and shows the window's labels; shows the window first.
void create_labels(WindowModel* model, MainWindow* window, bool use_simulator);
