/*
 * Sends a url-encoded form POST through platform::http and hands the answer back as a
 * NUL-terminated buffer with its byte count. The process-wide limits start from the built-in
 * values, possibly shortened by an environment variable, and are read and replaced under one
 * mutex. PostForm itself uses only the limits it is passed, so callers pass GetPostFormLimits() or
 * their own. A failed exchange is traced and turned into words for the user, and an empty answer
 * also counts as no answer.
 */
#include "kvostudio/postform.h"

#include "kvostudio/onlinetrace.h"
#include "platform/http/http.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The limits as built; KVO_SERVICE_TIME_LIMIT_MS may only shorten the
// whole exchange's (the tests of a stalled service wait it out).
PostFormLimits StartingLimits()
{
    PostFormLimits limits;
    if (const char* text = std::getenv("KVO_SERVICE_TIME_LIMIT_MS")) {
        // A value that is not a number parses as 0 and fails the test below. With the built-in
        // 20000, "5000" sets the total to 5000 and leaves the connect limit at 3000, while "1000"
        // lowers both to 1000. The upper bound also keeps int(ms) in range.
        const long ms = std::strtol(text, nullptr, 10);
        if (ms > 0 && ms < limits.totalTimeoutMs) {
            limits.totalTimeoutMs = int(ms);
            limits.connectTimeoutMs = std::min(limits.connectTimeoutMs, int(ms));
        }
    }
    return limits;
}

// Guards g_limits after static initialisation; g_limits itself is set once, before main, by
// StartingLimits.
std::mutex g_limitsMutex;
PostFormLimits g_limits = StartingLimits();

// Why an exchange brought no answer, in the user's words.
std::string FailureWords(const platform::http::Response& response)
{
    using platform::http::Error;
    switch (response.error) {
    case Error::Timeout:
        return "the service did not answer in time";
    case Error::TooLarge:
        return "the service's answer was too large";
    case Error::Connect:
        return "the service could not be reached";
    case Error::Tls:
        return "the secure connection to the service failed";
    case Error::Status:
        return "the service answered with an error (HTTP " + std::to_string(response.status) + ")";
    case Error::Send:
    case Error::Receive:
        return "the connection to the service broke off";
    case Error::Redirect:
    case Error::Offsite:
    case Error::Scheme:
        return "the service sent the request elsewhere";
    case Error::BadUrl:
        return "the service's address is not usable";
    case Error::Cancelled:
        return kCallCancelled;
    default:
        return "the exchange with the service failed";
    }
}

}  // namespace

void SetPostFormLimits(const PostFormLimits& limits)
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
    // Keeps maxAnswer at most INT_MAX - 1, so an answer of that size plus its NUL still has a
    // count that fits PostForm's int length.
    if (g_limits.maxAnswer > INT_MAX - 1)
        g_limits.maxAnswer = INT_MAX - 1;
}

PostFormLimits GetPostFormLimits()
{
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

void PostForm(const std::string& url, const std::string& body, std::unique_ptr<char[]>& answer, int& length,
              const PostFormLimits& limits, const std::function<bool()>& keepGoing, std::string* failure)
{
    // The outputs are cleared first so that every early return leaves answer null and length 0.
    // When failure is null, why refers to a local, so the rest can assign it without checks.
    answer.reset();
    length = 0;
    std::string unused;
    std::string& why = failure ? *failure : unused;
    why.clear();
    if (url.empty()) {
        why = "no online service is configured";
        return;
    }

    platform::http::Request request;
    request.url = url;
    request.method = platform::http::Method::Post;
    request.userAgent = kServiceUserAgent;
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.body = body;
    request.connectTimeoutMs = limits.connectTimeoutMs;
    request.totalTimeoutMs = limits.totalTimeoutMs;
    // Capped again here because the limits passed in need not have come through SetPostFormLimits.
    request.maxBody = std::min<size_t>(limits.maxAnswer, INT_MAX - 1);
    request.cutOversize = false;
    request.keepGoing = keepGoing;

    platform::http::Response response;
    if (!platform::http::Perform(request, response)) {
        // Only the trace gets the error's name and technical text; the caller gets the words from
        // FailureWords.
        OnlineTrace("PostForm %s: %s (%s)\n", url.c_str(), platform::http::ErrorName(response.error),
                    response.errorText.c_str());
        why = FailureWords(response);
        return;
    }
    if (response.body.empty()) {
        why = "the service's answer was empty";
        return;
    }
    const size_t size = response.body.size();
    // One byte more than the answer holds, for the NUL. length counts only the answer's bytes.
    answer = std::make_unique<char[]>(size + 1);
    std::memcpy(answer.get(), response.body.data(), size);
    answer[size] = '\0';
    length = static_cast<int>(size);
}
