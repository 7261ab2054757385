// A session manager for the end-to-end tests, speaking XSMP through Debian's libSM and libICE
// as a desktop's own does. It listens, prints the SESSION_MANAGER value for its client on the
// first line, takes the client's registration and, on SIGUSR1, logs the session out: a global
// SaveYourself with shutdown and no interaction, then Die once the client has saved. Each step
// is one line on standard output. It ends when the client's connection is gone: status 0 when
// that came after Die, 1 when before.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

volatile sig_atomic_t logoutAsked = 0;

void onLogoutSignal(int) {
    logoutAsked = 1;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

[[noreturn]] void giveUp(const char* what, const char* why) {
    std::fprintf(stderr, "session manager: %s: %s\n", what, why);
    std::exit(2);
}

struct Session {
    SmsConn client = nullptr;
    bool logoutSent = false;
    bool dieSent = false;
    bool clientGone = false;
};

Session& sessionOf(SmPointer data) {
    return *static_cast<Session*>(data);
}

// No ICE authority is set up for the tests, so only a client on this machine's local socket may
// join.
Bool onlyLocal(char* hostName) {
    return hostName && std::string_view(hostName).starts_with("local/");
}

// libICE's own handler exits the process; a client that goes away is a step to report.
void ignoreIoError(IceConn) {}

Status registerClient(SmsConn conn, SmPointer data, char* previousId) {
    // No session was saved here, so no earlier id is known; the client then registers anew.
    if (previousId) {
        std::free(previousId);
        say("refused an earlier client id");
        return 0;
    }
    char* id = SmsGenerateClientID(conn);
    if (!id) {
        giveUp("SmsGenerateClientID", "no id");
    }
    SmsRegisterClientReply(conn, id);
    std::free(id);
    sessionOf(data).client = conn;
    say("registered");
    return 1;
}

void saveYourselfDone(SmsConn conn, SmPointer data, Bool success) {
    Session& session = sessionOf(data);
    say(success ? "save-yourself-done success" : "save-yourself-done failure");
    if (!session.logoutSent) {
        return;
    }
    if (!success) {
        SmsShutdownCancelled(conn);
        say("shutdown cancelled");
        return;
    }
    SmsDie(conn);
    session.dieSent = true;
    say("die sent");
}

void forget(Session& session) {
    session.client = nullptr;
    session.clientGone = true;
}

void closeConnection(SmsConn conn, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    say("connection closed");
    forget(sessionOf(data));
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    std::for_each(properties, properties + count, SmFreeProperty);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    std::for_each(names, names + count, [](char* name) { std::free(name); });
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

// The logout asks the client for nothing else; anything else it asks for is reported, and left
// unanswered.
void interactRequest(SmsConn, SmPointer, int) {
    say("unexpected interact-request");
}
void interactDone(SmsConn, SmPointer, Bool) {
    say("unexpected interact-done");
}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {
    say("unexpected save-yourself-request");
}
void saveYourselfPhase2Request(SmsConn, SmPointer) {
    say("unexpected save-yourself-phase2-request");
}

Status newClient(SmsConn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *callbacks = {};
    callbacks->register_client = {registerClient, data};
    callbacks->interact_request = {interactRequest, data};
    callbacks->interact_done = {interactDone, data};
    callbacks->save_yourself_request = {saveYourselfRequest, data};
    callbacks->save_yourself_phase2_request = {saveYourselfPhase2Request, data};
    callbacks->save_yourself_done = {saveYourselfDone, data};
    callbacks->close_connection = {closeConnection, data};
    callbacks->set_properties = {setProperties, data};
    callbacks->delete_properties = {deleteProperties, data};
    callbacks->get_properties = {getProperties, data};
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    return 1;
}

void logOut(Session& session) {
    SmsSaveYourself(session.client, SmSaveGlobal, True, SmInteractStyleNone, False);
    session.logoutSent = true;
    say("save-yourself sent");
}

// SIGUSR1 is blocked but while waiting, so that it cannot slip in between the check and poll.
sigset_t catchLogoutSignal() {
    struct sigaction action {};
    action.sa_handler = onLogoutSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    sigset_t blocked;
    sigset_t waiting;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, &waiting);
    sigdelset(&waiting, SIGUSR1);
    return waiting;
}

class Server {
public:
    Server() {
        IceSetIOErrorHandler(ignoreIoError);
        char error[256] = "";
        if (!SmsInitialize("fm-tests", "1.0", newClient, &session_, onlyLocal, sizeof error,
                           error)) {
            giveUp("SmsInitialize", error);
        }
        if (!IceListenForConnections(&count_, &listeners_, sizeof error, error)) {
            giveUp("IceListenForConnections", error);
        }
        for (int i = 0; i < count_; ++i) {
            IceSetHostBasedAuthProc(listeners_[i], onlyLocal);
        }
    }
    ~Server() { IceFreeListenObjs(count_, listeners_); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void printAddress() const {
        char* address = IceComposeNetworkIdList(count_, listeners_);
        say(address);
        std::free(address);
    }

    int run() {
        const sigset_t waiting = catchLogoutSignal();
        while (!session_.clientGone) {
            std::vector<pollfd> fds = watchedFds();
            if (ppoll(fds.data(), fds.size(), nullptr, &waiting) < 0 && errno != EINTR) {
                giveUp("ppoll", std::strerror(errno));
            }
            serve(fds);
            if (logoutAsked && session_.client && !session_.logoutSent) {
                logOut(session_);
            }
        }
        return session_.dieSent ? EXIT_SUCCESS : EXIT_FAILURE;
    }

private:
    std::vector<pollfd> watchedFds() const {
        std::vector<pollfd> fds;
        for (int i = 0; i < count_; ++i) {
            fds.push_back({IceGetListenConnectionNumber(listeners_[i]), POLLIN, 0});
        }
        for (IceConn connection : connections_) {
            fds.push_back({IceConnectionNumber(connection), POLLIN, 0});
        }
        return fds;
    }

    // The connections in `fds` follow the listeners, in the order of connections_.
    void serve(const std::vector<pollfd>& fds) {
        std::vector<IceConn> open;
        for (std::size_t i = 0; i < connections_.size(); ++i) {
            if (!(fds[count_ + i].revents & (POLLIN | POLLHUP | POLLERR)) ||
                stillOpen(connections_[i])) {
                open.push_back(connections_[i]);
            }
        }
        connections_ = open;
        for (int i = 0; i < count_; ++i) {
            if (fds[i].revents & POLLIN) {
                accept(listeners_[i]);
            }
        }
    }

    void accept(IceListenObj listener) {
        IceAcceptStatus status;
        if (IceConn connection = IceAcceptConnection(listener, &status)) {
            connections_.push_back(connection);
        }
    }

    // Reads what the connection sent; false once it is closed.
    bool stillOpen(IceConn connection) {
        switch (IceProcessMessages(connection, nullptr, nullptr)) {
            case IceProcessMessagesSuccess:
                if (IceConnectionStatus(connection) != IceConnectRejected) {
                    return true;
                }
                break;
            case IceProcessMessagesConnectionClosed:
                return false;
            case IceProcessMessagesIOError:
                if (session_.client && SmsGetIceConnection(session_.client) == connection) {
                    say("connection broken");
                    SmsCleanUp(session_.client);
                    forget(session_);
                }
                break;
        }
        IceSetShutdownNegotiation(connection, False);
        IceCloseConnection(connection);
        return false;
    }

    Session session_;
    int count_ = 0;
    IceListenObj* listeners_ = nullptr;
    std::vector<IceConn> connections_;
};

}  // namespace

int main() {
    Server server;
    server.printAddress();
    return server.run();
}
