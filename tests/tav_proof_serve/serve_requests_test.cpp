// What the viewer makes of a request before anything is rendered: the access policy, the
// view parameters and the JSON it answers with.
#include <gtest/gtest.h>

#include "serve_access.h"
#include "serve_json.h"
#include "serve_token.h"
#include "serve_view.h"

namespace tavproof {
namespace {

// 64 hex digits, the length NewAccessToken produces.
constexpr const char* kToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Each case gives the Host header, the Origin header, the token from the query and the Cookie
// header. A foreign Host or Origin is refused even when the token is right.
TEST(AccessPolicyTest, DecidesByHostOriginAndToken) {
    const AccessPolicy policy("127.0.0.1", 8123, kToken);
    // The cookie's name carries the port because browsers share cookies between all ports of a
    // host; two viewers would otherwise overwrite each other's. The leading pair shows that the
    // lookup goes past other cookies.
    const std::string cookie = std::string("other=1; tav_proof_8123=") + kToken;
    const std::string wrong(64, '0');
    const std::string wrongCookie = "tav_proof_8123=" + wrong;
    // Correct in all 63 characters it has, so a comparison that stops at the shorter length would
    // accept it.
    const std::string prefix = std::string(kToken).substr(0, 63);
    struct Case {
        const char* what;
        AccessRequest request;
        AccessVerdict verdict;
    };
    // "wrong query" also sends the good cookie and still fails: a token in the query decides by
    // itself. "other cookie" counts as missing, not wrong, because its name belongs to another
    // port. "Localhost" shows that case does not matter in the Host header.
    const Case cases[] = {
        {"cookie", {"127.0.0.1:8123", std::nullopt, std::nullopt, cookie}, AccessVerdict::Allowed},
        {"query", {"127.0.0.1:8123", std::nullopt, kToken, std::nullopt}, AccessVerdict::AllowedByQuery},
        {"localhost", {"Localhost:8123", "http://localhost:8123", std::nullopt, cookie}, AccessVerdict::Allowed},
        {"no host", {std::nullopt, std::nullopt, kToken, std::nullopt}, AccessVerdict::ForeignHost},
        {"rebound name", {"attacker.example:8123", std::nullopt, kToken, std::nullopt}, AccessVerdict::ForeignHost},
        {"other port", {"127.0.0.1:8124", std::nullopt, kToken, std::nullopt}, AccessVerdict::ForeignHost},
        {"no port", {"127.0.0.1", std::nullopt, kToken, std::nullopt}, AccessVerdict::ForeignHost},
        {"foreign origin", {"127.0.0.1:8123", "http://attacker.example", std::nullopt, cookie}, AccessVerdict::ForeignOrigin},
        {"https origin", {"127.0.0.1:8123", "https://127.0.0.1:8123", std::nullopt, cookie}, AccessVerdict::ForeignOrigin},
        {"opaque origin", {"127.0.0.1:8123", "null", std::nullopt, cookie}, AccessVerdict::ForeignOrigin},
        {"nothing", {"127.0.0.1:8123", std::nullopt, std::nullopt, std::nullopt}, AccessVerdict::MissingToken},
        {"other cookie", {"127.0.0.1:8123", std::nullopt, std::nullopt, "tav_proof_8124=x"}, AccessVerdict::MissingToken},
        {"wrong query", {"127.0.0.1:8123", std::nullopt, wrong, cookie}, AccessVerdict::WrongToken},
        {"wrong cookie", {"127.0.0.1:8123", std::nullopt, std::nullopt, wrongCookie}, AccessVerdict::WrongToken},
        {"prefix", {"127.0.0.1:8123", std::nullopt, prefix, std::nullopt}, AccessVerdict::WrongToken},
    };
    for (const Case& c : cases) EXPECT_EQ(policy.Check(c.request), c.verdict) << c.what;
}

TEST(AccessPolicyTest, OtherAddressesAcceptOnlyThemselves) {
    const AccessPolicy v6("::1", 9000, kToken);
    // An IPv6 address needs brackets in a URL and in the Host header, although the policy is given
    // the bare address.
    EXPECT_EQ(v6.PageUrl(), std::string("http://[::1]:9000/?token=") + kToken);
    EXPECT_EQ(v6.Check({"[::1]:9000", std::nullopt, kToken, std::nullopt}), AccessVerdict::AllowedByQuery);
    // ::1 is a loopback address, so localhost names the same machine and is accepted; the policy
    // for a LAN address below refuses it.
    EXPECT_EQ(v6.Check({"localhost:9000", std::nullopt, kToken, std::nullopt}), AccessVerdict::AllowedByQuery);
    const AccessPolicy lan("192.168.1.7", 9000, kToken);
    EXPECT_EQ(lan.Check({"192.168.1.7:9000", std::nullopt, kToken, std::nullopt}), AccessVerdict::AllowedByQuery);
    // localhost on another machine is that machine.
    EXPECT_EQ(lan.Check({"localhost:9000", std::nullopt, kToken, std::nullopt}), AccessVerdict::ForeignHost);
}

TEST(AccessPolicyTest, TheCookieIsStrictAndHidden) {
    const std::string value = AccessPolicy("127.0.0.1", 8123, kToken).SetCookieValue();
    EXPECT_EQ(value, std::string("tav_proof_8123=") + kToken + "; Path=/; HttpOnly; SameSite=Strict");
    // Spaces around names and values are trimmed, and the piece without an equals sign does no
    // harm.
    EXPECT_EQ(CookieValue(" a=1 ;tav_proof_8123= x ; b", "tav_proof_8123"), "x");
    // The name must match as a whole, not as the tail of a longer one.
    EXPECT_EQ(CookieValue("xtav_proof_8123=1", "tav_proof_8123"), std::nullopt);
}

TEST(AccessTokenTest, IsLongRandomHex) {
    const std::string a = NewAccessToken(), b = NewAccessToken();
    // 64 hex digits at 4 bits each make 256 bits.
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(SameToken(a, a));
    EXPECT_FALSE(SameToken(a, b));
    // Tokens of different length are unequal, not an error.
    EXPECT_FALSE(SameToken(a, a.substr(1)));
}

// Six inks numbered 0 to 5, each present for a case below: 3 is a process ink that starts switched
// off, 4 is the one whose solidity may be set, and 5 starts on but may not be named in a request
// because it has no definition.
ViewBounds ChartBounds() {
    ViewBounds bounds;
    bounds.defaultOn = {true, true, true, false, true, true};
    bounds.definable = {true, true, true, true, true, false};
    bounds.defaultSolidity = {0, 0, 0, 0, 0.25, 0};
    bounds.defaultTacLimit = 300;
    bounds.maxTacLimit = 600;
    return bounds;
}

TEST(ViewParametersTest, DefaultsAreTheCommandLinesView) {
    // No parameters at all is a valid request and yields the defaults from the bounds.
    const ViewRequest view = ParseView({}, ChartBounds());
    EXPECT_EQ(view.inkOn, ChartBounds().defaultOn);
    EXPECT_EQ(view.solidity, ChartBounds().defaultSolidity);
    EXPECT_FALSE(view.tacOverlay);
    EXPECT_EQ(view.tacLimit, 300);
}

TEST(ViewParametersTest, ReadsEveryParameterAndWritesThemBack) {
    // The inks are listed out of order on purpose. The last argument names parameters to pass
    // over; without it "token" would be refused as unknown.
    const ViewRequest view =
        ParseView({{"on", "4,0,3"}, {"sol", "4:1"}, {"tac", "1"}, {"limit", "240.5"}, {"token", "x"}}, ChartBounds(), {"token"});
    EXPECT_EQ(view.inkOn, (std::vector<bool>{true, false, false, true, true, false}));
    EXPECT_EQ(view.solidity[4], 1.0);
    EXPECT_TRUE(view.tacOverlay);
    // 240.5 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(view.tacLimit, 240.5);
    QueryParameters again;
    for (const std::string_view pair : {"on=0,3,4", "sol=4:1", "tac=1", "limit=240.5"}) {
        const size_t equals = pair.find('=');
        again.emplace(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    // Writing back gives one fixed form: inks in ascending order, parameters in a fixed sequence,
    // and no token.
    EXPECT_EQ(ViewQuery(view, ChartBounds()), "on=0,3,4&sol=4:1&tac=1&limit=240.5");
    EXPECT_EQ(ParseView(again, ChartBounds()), view);
    // An empty list switches every ink off, whereas leaving "on" out keeps the defaults.
    EXPECT_EQ(ParseView({{"on", ""}}, ChartBounds()).inkOn, std::vector<bool>(6, false));
}

TEST(ViewParametersTest, RefusesWhatCannotBeAView) {
    // The messages are searched for as parts. One case gives "on" twice, so QueryParameters has to
    // keep repeated keys for the error to be noticed, and unprintable bytes must come back as
    // question marks.
    const struct {
        QueryParameters parameters;
        const char* message;
    } cases[] = {
        {{{"on", "6"}}, "on: \"6\" is no ink of the job (0..5)"},
        {{{"on", "1,,2"}}, "on: \"\" is no ink of the job (0..5)"},
        {{{"on", "+1"}}, "no ink of the job"},
        {{{"on", "5"}}, "on: ink 5 has no definition"},
        {{{"on", "2,2"}}, "on: ink 2 given twice"},
        {{{"on", "1"}, {"on", "2"}}, "on: given twice"},
        {{{"sol", "4:-0.1"}}, "must be a number from 0 to 1"},
        {{{"sol", "4:inf"}}, "must be a number from 0 to 1"},
        {{{"sol", "3:0.5"}}, "ink 3 is a process ink"},
        {{{"sol", "4=0.5"}}, "write INK:SOLIDITY"},
        {{{"tac", "yes"}}, "tac: \"yes\" must be 0 or 1"},
        {{{"limit", "600.5"}}, "from 0 to 600"},
        {{{"limit", "NaN"}}, "from 0 to 600"},
        {{{"file", "/etc/passwd"}}, "\"file\": unknown parameter"},
        {{{"on", std::string(3000, '1')}}, "on: too long"},
        {{{"on", "\x01\xff"}}, "on: \"??\" is no ink"},
    };
    for (const auto& c : cases) {
        try {
            ParseView(c.parameters, ChartBounds());
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const ViewError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(ViewParametersTest, BoundedIntegers) {
    // Both bounds are included: 7 passes in 0..7 and 8 does not.
    EXPECT_EQ(ParseBoundedInteger({{"x", "7"}}, "x", 0, 7), 7);
    // The last value is too large for 64 bits and must be refused, not wrapped or clamped.
    for (const char* bad : {"8", "-1", "1.0", "", "99999999999999999999999"})
        EXPECT_THROW(ParseBoundedInteger({{"x", bad}}, "x", 0, 7), ViewError) << bad;
    // A missing parameter is an error here; there is no default to fall back on.
    EXPECT_THROW(ParseBoundedInteger({}, "x", 0, 7), ViewError);
}

TEST(JsonTest, StringsStayValidWhateverTheBytes) {
    // Well-formed UTF-8 passes unchanged. In a malformed sequence every byte is escaped by itself
    // as the Latin-1 character of that value, so \xe2\x82 becomes two escapes. The NUL case gives
    // its length because a plain literal would end at the NUL.
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"Warm Red", "\"Warm Red\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnew\nline\x7f", "\"tab\\u0009new\\u000aline\\u007f\""},
        {"Pantone\xc2\xae", "\"Pantone\xc2\xae\""},       // UTF-8 kept
        {"Gr\xfcn", "\"Gr\\u00fcn\""},                      // Latin-1 byte read as such
        {"\xe2\x82", "\"\\u00e2\\u0082\""},                 // a cut-off sequence
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},                 // an overlong one
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},      // a surrogate
        {std::string("nul\0in", 6), "\"nul\\u0000in\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
    EXPECT_EQ(JsonNumber(12.5), "12.5");
    // The division yields infinity, for which JSON has no number.
    EXPECT_EQ(JsonNumber(1.0 / 0.0), "null");
}

}  // namespace
}  // namespace tavproof
