#pragma once

#include <QApplication>

// The application object. A failure that no handler of the program takes is
// shown in a message box titled with the application's name, and the program
// goes on.
class VintraApplication : public QApplication {
    Q_OBJECT
public:
    VintraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // Sets what the browser engine needs before the application exists:
    // offscreen drawing where there is no display, no sandbox when run as root.
    static void prepareEnvironment(bool headless);
};
