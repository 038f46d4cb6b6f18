// Backup and restore: the document holds every settings file byte for
// byte; restoring it into an emptied configuration gives the same files;
// a document with any problem is refused whole, with every problem listed
// by the check.
#include "api_reply.h"
#include "change_history_support.h"
#include "dir_snapshot.h"
#include "lease_actions_fixture.h"

#include <dirent.h>

namespace {

using namespace orva_test;

// Runs the "get", "check" and "restore" methods of the backup api on a test appliance and compares
// the configuration folder before and after. backup() fetches a document, and withDocument() sends
// it, intact or edited, to one of the other two methods. Successful restores are judged by the
// settings files alone, refused ones by a snapshot of the whole folder and the number of restarts.
constexpr const char* kBackupApi = "ORVA.Core.Network.DHCPServer.Backup";

class BackupRestoreTest : public ApplianceTest {
protected:
    // The settings files: /etc/dhcpd without the lease log and its lock and
    // state, dnsmasq's lease file and the configuration lock.
    DirSnapshot settings() const
    {
        DirSnapshot snap = snapshot(root.path("/etc/dhcpd"));
        for (auto it = snap.entries.begin(); it != snap.entries.end();) {
            const std::string& name = it->first;
            // rfind with position 0 can match only at the start, so it is a prefix test. A name
            // stays if it has no leading dot, no "leases" anywhere and no "dhcpd-dns-dns." in
            // front: dhcpd-eth0-eth00.conf is kept, dhcpd-leases.log and dhcpd.conf.leases are
            // dropped.
            const bool setting = name.rfind('.', 0) != 0 && name.find("leases") == std::string::npos &&
                                 name.rfind("dhcpd-dns-dns.", 0) != 0;
            // erase hands back the next iterator; stepping on from the erased one would be
            // undefined.
            it = setting ? std::next(it) : snap.entries.erase(it);
        }
        return snap;
    }

    static Json::Value backup()
    {
        const ApiReply reply = callApi(kBackupApi, 1, "get", Json::Value(Json::objectValue));
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed backup is
        // reported here and the caller goes on with the error body.
        EXPECT_FALSE(reply.error) << reply.body.toStyledString();
        return reply.body;
    }

    static ApiReply withDocument(const char* method, const Json::Value& document)
    {
        // The document is passed on as it is, even when it is no object, which the first bad case
        // relies on.
        Json::Value params(Json::objectValue);
        params["document"] = document;
        return callApi(kBackupApi, 1, method, params);
    }
};

// Every kind of setting, backed up, the configuration folder emptied, and
// the backup restored: the same files, byte for byte; the restore is one
// recorded change that restarts the service once.
TEST_F(BackupRestoreTest, ARestoreIntoAnEmptyConfigurationGivesTheSameFiles)
{
    for (const ChangeKind& kind : changeKinds())
        ASSERT_FALSE(callApi(kind.api, kind.version, kind.method, parseJson(kind.params)).error)
            << kind.name << logText();
    // Written straight to disk, past the api. The carriage return, the tab and the two-byte UTF-8
    // character would show any backup that tidies line ends or rebuilds the file from parsed
    // values.
    root.write("/etc/dhcpd/dhcpd-eth0-eth00.info", "enable=\"yes\"\r\n# odd bytes \xc3\xa9\t\n");
    const DirSnapshot saved = settings();
    const Json::Value document = backup();
    EXPECT_EQ(document["format"], "orva-dhcp-backup");
    EXPECT_EQ(document["version"], 1);
    // The filter in settings() and the backup's own choice of files must agree on the number; a
    // file known to only one of them shows up here.
    EXPECT_EQ(document["files"].size(), saved.entries.size());

    for (const std::string& name : root.list("/etc/dhcpd"))
        root.remove("/etc/dhcpd/" + name);
    // Without this the comparison below could pass on files that were never removed.
    ASSERT_TRUE(settings().entries.empty());
    // Taken after the setup, whose changes may have restarted the service as well.
    const int runs = root.networkScriptRuns();
    const ApiReply restored = withDocument("restore", document);
    ASSERT_FALSE(restored.error) << restored.body.toStyledString() << logText();
    EXPECT_EQ(snapshotDiff(saved, settings()), "");
    EXPECT_EQ(root.networkScriptRuns(), runs + 1);
    EXPECT_EQ(backup()["files"], document["files"]);

    const Json::Value change = newestChange();
    EXPECT_EQ(change["api"], kBackupApi);
    EXPECT_EQ(change["method"], "restore");
    EXPECT_EQ(change["state"], "done");
    size_t written = 0;
    // The change may also list placeholder files named dhcpd-dns-dns., which a backup does not
    // hold. They count 0 and any other path counts 1, so the sum has to equal the number of saved
    // files.
    for (const Json::Value& file : change["files"])
        written += file["path"].asString().find("/dhcpd-dns-dns.") == std::string::npos ? 1u : 0u;
    EXPECT_EQ(written, saved.entries.size());
}

// A restore deletes the settings files the document does not hold.
TEST_F(BackupRestoreTest, ARestoreDeletesTheFilesTheBackupDoesNotHold)
{
    // Fetched before the WPAD write, so the document knows nothing of the wpad-eth0 files.
    const Json::Value document = backup();
    // Relies on the WPAD write being at index 2 of changeKinds(); after a reordering, the check
    // that wpad-eth0.conf exists would stop the test.
    const ChangeKind wpad = changeKinds()[2];
    ASSERT_FALSE(callApi(wpad.api, 1, wpad.method, parseJson(wpad.params)).error);
    ASSERT_TRUE(root.exists("/etc/dhcpd/wpad-eth0.conf"));
    ASSERT_FALSE(withDocument("restore", document).error) << logText();
    EXPECT_FALSE(root.exists("/etc/dhcpd/wpad-eth0.conf"));
    EXPECT_FALSE(root.exists("/etc/dhcpd/wpad-eth0.info"));
    EXPECT_EQ(backup()["files"], document["files"]);
}

// Each bad document is refused whole by the restore (nothing written,
// nothing restarted, the first problem as "desc") and its problems listed
// by the check; a good file beside a bad one is not written either.
TEST_F(BackupRestoreTest, ABadDocumentIsRefusedWhole)
{
    const Json::Value good = backup();
    // Copies the good document, adds a valid WPAD file and then applies the edit. The added file
    // is what a partial restore would leave behind. The edit comes last, so it can also replace
    // the whole "files" member.
    const auto with = [&](const std::function<void(Json::Value&)>& edit) {
        Json::Value document = good;
        document["files"]["wpad-eth0.conf"] = "dhcp-option=tag:eth0,252,\"http://10.213.0.1/wpad.dat\"\n";
        edit(document);
        return document;
    };
    // The codes are compared in order and in full. A null firstDesc means that the wording is not
    // checked for that case.
    struct Case {
        const char* name;
        Json::Value document;
        std::vector<std::string> codes;
        const char* firstDesc;
    };
    const Case cases[] = {
        {"not an object", Json::Value("backup"), {"document"}, "document is not an object"},
        {"another format",
         with([](Json::Value& d) { d["format"] = "orva-dhcp-backup-2"; }),
         {"format"},
         "the document is not a DHCP settings backup (format is not \"orva-dhcp-backup\")"},
        {"a newer version",
         with([](Json::Value& d) { d["version"] = 2; }),
         {"version"},
         "the backup is of format version 2, newer than this appliance reads (1)"},
        {"no version",
         with([](Json::Value& d) { d.removeMember("version"); }),
         {"version"},
         "version is not a format version"},
        {"files not an object",
         with([](Json::Value& d) { d["files"] = Json::arrayValue; }),
         {"document"},
         "files is not an object"},
        {"a path", with([](Json::Value& d) { d["files"]["../shadow"] = "x"; }), {"file-name"}, nullptr},
        {"a folder", with([](Json::Value& d) { d["files"]["sub/dhcpd.info"] = "x"; }), {"file-name"}, nullptr},
        {"a hidden name", with([](Json::Value& d) { d["files"][".orva-journal"] = "x"; }), {"file-name"}, nullptr},
        {"not a settings file",
         with([](Json::Value& d) { d["files"]["dhcpd.conf.leases"] = ""; }),
         {"file-name"},
         nullptr},
        {"a placeholder",
         with([](Json::Value& d) { d["files"]["dhcpd-dns-dns.conf"] = ""; }),
         {"file-name"},
         nullptr},
        {"content not text",
         with([](Json::Value& d) { d["files"]["wpad-eth0.info"] = 1; }),
         {"content"},
         "wpad-eth0.info is not text"},
        {"a NUL byte",
         with([](Json::Value& d) { d["files"]["wpad-eth0.info"] = std::string("a\0b", 3); }),
         {"content"},
         "wpad-eth0.info holds a NUL byte"},
        {"an interface the appliance lacks",
         with([](Json::Value& d) { d["files"]["dhcpd-eth9-eth90.conf"] = "interface=eth9\n"; }),
         {"interface"},
         "dhcpd-eth9-eth90.conf is for the interface eth9, which this appliance does not have"},
        {"every problem at once",
         with([](Json::Value& d) {
             // Expects three problems, the version first and then one for each unknown interface.
             // The added wpad-eth0.conf raises none, because eth0 exists.
             d["version"] = 3;
             d["files"]["ipv6-eth7.conf"] = "";
             d["files"]["wpad-eth8.info"] = "";
         }),
         {"version", "interface", "interface"},
         nullptr},
    };
    // Created beforehand so that the lock file is in both snapshots, whether or not a call would
    // create it.
    root.write("/etc/dhcpd/.dhcpd-config.lock", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiReply check = withDocument("check", c.document);
        // A bad document is a normal result for the check: the call succeeds and "valid" carries
        // the verdict.
        ASSERT_FALSE(check.error);
        EXPECT_FALSE(check.body["valid"].asBool());
        std::vector<std::string> codes;
        for (const Json::Value& p : check.body["problems"])
            codes.push_back(p["code"].asString());
        EXPECT_EQ(codes, c.codes) << check.body.toStyledString();

        // Taken without the settings filter, so a stray hidden or temporary file left by the
        // refused restore counts as a difference too.
        const DirSnapshot before = snapshot(root.path("/etc/dhcpd"));
        const int runs = root.networkScriptRuns();
        const ApiReply restore = withDocument("restore", c.document);
        ASSERT_TRUE(restore.error);
        EXPECT_EQ(restore.code, 4302);
        EXPECT_EQ(restore.body["problems"], check.body["problems"]);
        if (c.firstDesc != nullptr) {
            // For the first case the full text is "the backup cannot be restored: document is not
            // an object".
            EXPECT_EQ(restore.body["desc"], std::string("the backup cannot be restored: ") + c.firstDesc);
        }
        EXPECT_EQ(snapshotDiff(before, snapshot(root.path("/etc/dhcpd"))), "");
        EXPECT_EQ(root.networkScriptRuns(), runs);
    }
    // A missing document has its own message, distinct from one of the wrong type.
    expectErrorReply(callApi(kBackupApi, 1, "restore", Json::Value(Json::objectValue)), 4302,
                     "no document parameter");
    // The empty edit shows that the added WPAD file is valid, so the refusals above come from the
    // edits alone.
    const ApiReply fine = withDocument("check", with([](Json::Value&) {}));
    EXPECT_TRUE(fine.body["valid"].asBool()) << fine.body.toStyledString();
}

} // namespace
