// Checks of a handler's reply shared by the tests of the handlers.
#ifndef ORVA_TESTS_API_REPLY_H
#define ORVA_TESTS_API_REPLY_H

#include "module_test.h"

#include <string>

namespace orva_test {

// One error reply with that code and the body {"desc": desc}.
inline void expectErrorReply(const ApiReply& reply, int code, const std::string& desc)
{
    ASSERT_TRUE(reply.reached);
    EXPECT_TRUE(reply.error);
    EXPECT_EQ(reply.replies, 1);
    EXPECT_EQ(reply.code, code);
    Json::Value body(Json::objectValue);
    body["desc"] = desc;
    EXPECT_EQ(reply.body, body) << reply.body.toStyledString();
}

} // namespace orva_test

#endif
