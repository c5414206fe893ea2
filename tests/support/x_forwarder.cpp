// Stands between X clients and a local X server, as ssh's X11 forwarding
// does: it listens on 127.0.0.1 at a free display number, prints that
// display ("127.0.0.1:N") on a line of its own and copies bytes both ways.
// Run it under the name "ssh" and the server treats its clients as remote,
// refusing them shared memory as it does over a real forwarded connection.
//
//   x_forwarder SERVER_SOCKET [CUT_AFTER]
//
// With CUT_AFTER, every connection is cut and the forwarder ends once its
// clients have sent that many bytes: the link breaking mid-request.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int connect_server(const char* path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    long long cut_after = argc > 2 ? std::atoll(argv[2]) : -1;
    // Two forwarders may bind the same free port at once; only one of them
    // can then listen on it, and the other goes on to the next.
    int listener = -1;
    int display = -1;
    for (int n = 100; n < 400 && display < 0; ++n) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 8) == 0) {
            display = n;
        } else {
            close(listener);
        }
    }
    if (display < 0) return 1;
    std::printf("127.0.0.1:%d\n", display);
    std::fflush(stdout);

    // Pairs of (client, server) descriptors.
    std::vector<int> ends;
    long long sent = 0;
    for (;;) {
        std::vector<pollfd> waits{{listener, POLLIN, 0}};
        for (int fd : ends) waits.push_back({fd, POLLIN, 0});
        if (poll(waits.data(), waits.size(), -1) < 0) continue;
        if (waits[0].revents) {
            int client = accept(listener, nullptr, nullptr);
            int server = connect_server(argv[1]);
            if (client >= 0 && server >= 0) {
                ends.push_back(client);
                ends.push_back(server);
            } else {
                if (client >= 0) close(client);
                if (server >= 0) close(server);
            }
        }
        for (std::size_t i = 1; i < waits.size(); ++i) {
            if (!waits[i].revents) continue;
            std::size_t at = i - 1;
            int from = ends[at];
            int to = ends[at ^ 1];
            char buffer[65536];
            ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0) {
                // One side gone: the other goes too.
                shutdown(to, SHUT_RDWR);
                shutdown(from, SHUT_RDWR);
                continue;
            }
            if (at % 2 == 0) sent += n;
            if (cut_after >= 0 && sent > cut_after) return 0;
            for (ssize_t done = 0; done < n;) {
                ssize_t w = write(to, buffer + done, std::size_t(n - done));
                if (w <= 0) break;
                done += w;
            }
        }
        // Pairs whose both sides were shut down are dropped.
        for (std::size_t at = 0; at < ends.size();) {
            pollfd p[2] = {{ends[at], 0, 0}, {ends[at + 1], 0, 0}};
            poll(p, 2, 0);
            if ((p[0].revents & POLLHUP) && (p[1].revents & POLLHUP)) {
                close(ends[at]);
                close(ends[at + 1]);
                ends.erase(ends.begin() + long(at), ends.begin() + long(at) + 2);
            } else {
                at += 2;
            }
        }
    }
}
