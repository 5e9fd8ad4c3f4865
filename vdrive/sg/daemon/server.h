// vdrive-sgd's socket server: one thread per client connection, each request executed on
// the addressed vdrive::Drive (which is thread-safe), until stop() is called.
#pragma once

#include <atomic>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vdrive/drive.h"

namespace vdrive_sg {

struct Request;
struct Reply;

class Server {
  public:
    Server(std::vector<std::unique_ptr<vdrive::Drive>> drives, std::string log_path);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the socket; false with `error` set when it cannot.
    bool listen(const std::string& socket_path, std::string& error);
    // Serves until `stop_fd` becomes readable (the signal handler writes to it).
    void run(int stop_fd);
    // Ends every client connection and flushes every drive.
    void stop();

  private:
    struct Client {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void serve(Client& client);
    void handle(const Request& req, const std::vector<uint8_t>& payload, Reply& reply,
                std::vector<uint8_t>& data);
    void log_command(const Request& req, const Reply& reply);
    void reap(bool all);

    std::vector<std::unique_ptr<vdrive::Drive>> drives_;
    int listen_fd_ = -1;
    std::string socket_path_;
    std::mutex clients_mutex_;
    std::list<Client> clients_;
    std::mutex log_mutex_;
    FILE* log_ = nullptr;
};

}  // namespace vdrive_sg
