#pragma once
// Testing-window services for the tests: each service a function the test
// sets; one not set does nothing (identification refuses, registration
// registers nothing, the protocol file has no name). A window of a test
// that sets none is given no services at all (given()), as the station's
// windows were before any are wired.

#include "presentation/test_window_services.h"

#include <functional>

namespace orbita::test {

class WindowServices final : public presentation::TestWindowServices {
public:
    std::function<void()> showHelp_;
    std::function<QString()> writeProtocolFile_;
    std::function<void(const QString &heading, const QString &fileName)> showProtocolNote_;
    std::function<void()> showReview_;
    std::function<bool()> identifyExaminee_;
    std::function<engine::RegistrationOutcome(const QString &duration, const engine::RetryNotice &retrying)>
        registerResults_;
    std::function<void()> answerRecorded_;

    // These services when the test set any, else none.
    presentation::TestWindowServices *given()
    {
        const bool any = showHelp_ || writeProtocolFile_ || showProtocolNote_ || showReview_ || identifyExaminee_
                         || registerResults_ || answerRecorded_;
        return any ? this : nullptr;
    }

    void showHelp(const engine::TestingSession &) override
    {
        if (showHelp_)
            showHelp_();
    }
    QString writeProtocolFile(const engine::ResultPanelCaptions &) override
    {
        return writeProtocolFile_ ? writeProtocolFile_() : QString();
    }
    void showProtocolNote(const QString &heading, const QString &fileName, const QRectF &) override
    {
        if (showProtocolNote_)
            showProtocolNote_(heading, fileName);
    }
    void showReview(engine::TestingSession &) override
    {
        if (showReview_)
            showReview_();
    }
    bool identifyExaminee(engine::TestingSession &) override { return identifyExaminee_ && identifyExaminee_(); }
    engine::RegistrationOutcome registerResults(const engine::TestingRun &, const QString &duration,
                                                const engine::RetryNotice &retrying) override
    {
        return registerResults_ ? registerResults_(duration, retrying) : engine::RegistrationOutcome::NotRegistered;
    }
    void answerRecorded(const engine::TestingRun &) override
    {
        if (answerRecorded_)
            answerRecorded_();
    }
};

}  // namespace orbita::test
