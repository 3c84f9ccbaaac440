#pragma once
// The program-wide values that live for the whole run outside any window: folders, the filter
// state (period, vehicle, job), the data-source copy option and the ask-before-exit flag.

#include <QDateTime>
#include <QString>

namespace store {

struct ProgramState {
    QString programFolder; // without a trailing separator
    QString resourceFolder; // pictures, help, report template, shipped data source file
    QString settingsFolder; // "rulmo.ini" and the data source file the program writes
    QString baseFolder; // programFolder + "/base" beside the program; the user's own when installed
    bool installed = false; // the user's data lives in the user's folders, not beside the program
    bool askBeforeExit = true;
    bool copyDsnAtStart = true;
    QDateTime periodStart;
    QDateTime periodEnd;
    int selectedVehicle = 0;
    int selectedJob = 0;
};

} // namespace store
