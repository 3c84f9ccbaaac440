#pragma once
// The program-wide values that live for the whole run outside any window: folders, the filter
// state (period, vehicle, job), the data-source copy option and the ask-before-exit flag.

#include <QDateTime>
#include <QString>

namespace store {

struct ProgramState {
    QString programFolder; // without a trailing separator
    QString baseFolder; // programFolder + "/base"
    bool askBeforeExit = true;
    bool copyDsnAtStart = true;
    QDateTime periodStart;
    QDateTime periodEnd;
    int selectedVehicle = 0;
    int selectedJob = 0;
};

} // namespace store
