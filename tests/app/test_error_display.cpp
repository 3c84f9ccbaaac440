// Cancel in the general error display ends the program at once: nothing runs any more and the
// settings are not written, whatever closes the window afterwards.

#include "window_fixture.h"

#include <QTest>

namespace apptest {
namespace {

TEST_F(WindowTest, CancelEndsTheProgramWithoutTheExitQuestionOrTheSettings)
{
    writeIni("[Filter]\nWorkID=4\n");
    ASSERT_TRUE(start());
    recorded.answer = [](const app::MessageRequest& request) {
        return request.kind == app::MessageRequest::Kind::Error ? QMessageBox::Cancel : QMessageBox::Yes;
    };
    state.selectedJob = 9;
    bool ranAfterwards = false;
    EXPECT_FALSE(window->runHandler([] { throw rulmo::Error(QStringLiteral("Сбой")); }));
    EXPECT_TRUE(window->isTerminated());
    EXPECT_FALSE(window->runHandler([&ranAfterwards] { ranAfterwards = true; }));
    EXPECT_FALSE(ranAfterwards);

    EXPECT_TRUE(window->close());
    ASSERT_EQ(recorded.messages.size(), 1) << "no exit question after Cancel";
    EXPECT_EQ(recorded.messages.at(0).text, QStringLiteral("Сбой."));
    EXPECT_EQ(readIni(), QStringLiteral("[Filter]\nWorkID=4\n"));
}

} // namespace
} // namespace apptest
