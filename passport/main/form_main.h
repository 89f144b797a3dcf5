#pragma once

// The main window of Velmarod. It keeps its placement in the settings and owns
// the close path: the exit dialog with the working time, a forced close after
// a failure, and the settings stored when it is destroyed.

#include <QMainWindow>
#include <QRect>
#include <QSize>

#include <memory>

class QAction;
class QCloseEvent;
class TFormAbout;

// Where the window goes from the settings: maximized, or at (left, top) with
// the stored client size, each outer dimension cut to the screen.
struct TWindowPlacement
{
    bool Maximized = false;
    QRect Geometry; // client rectangle when not maximized
};
TWindowPlacement PlacementFromSettings(int top, int left, int width, int height, bool maximized, const QRect &screen,
                                       const QSize &frameExtra);

struct TStoredPlacement
{
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
    bool Maximized = false;
};
// What the settings keep of a window: a window as large as the screen counts as maximized.
TStoredPlacement PlacementToSettings(const QRect &frame, const QSize &client, bool maximized, const QSize &screen);

class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFormMain(QWidget *parent = nullptr);
    ~TFormMain() override;

    // Set by the exception handler when it reported a start error.
    bool StartFailed = false;

    QAction *ActExit = nullptr;

    void FormCreate();
    void FormActivate();
    // Stores the placement and the settings; may raise when the settings
    // cannot be written. Runs once, at the end of a run that reached the
    // message loop; a window destroyed without it (a failed start) writes nothing.
    void FormDestroy();

    // Closes the window with "Продолжить" disabled in the exit dialog.
    void ForceClose();
    // A start error was reported: close at the next idle moment once shown.
    void ReportStartFailure();
    void AppOnIdle();
    // A later copy of the program asked this one to come forward.
    void BringToFront();

    // The splash shown until the first activation (or a while after the window
    // shows), or until a message box or modal dialog opens; the window owns it
    // from here and frees it with the wait cursor.
    void SetSplash(std::unique_ptr<TFormAbout> splash);
    void FreeSplash();

    // The session is ending without room for questions: close without the exit dialog.
    void SetSessionEnding(bool ending) { m_sessionEnding = ending; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ApplyPlacement();

    bool m_closing = false;
    bool m_destroyed = false;
    bool m_placed = false;
    bool m_sessionEnding = false;
    std::unique_ptr<TFormAbout> m_splash;
};

// The program's one main window while it exists.
TFormMain *FormMain();
