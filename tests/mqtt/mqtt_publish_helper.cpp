// A program that publishes as Kestrova does, for the test that kills it: it connects, says
// "CONNECTED" on its standard output and then changes its reading every 5 ms until it is killed.
// Usage: mqtt_publish_helper HOST PORT TOPIC
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "mqtt/mqtt_publisher.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s HOST PORT TOPIC\n", argv[0]);
    return 2;
  }
  kestrova::MqttPublisher publisher;
  publisher.Configure({argv[1], std::atoi(argv[2]), argv[3]});
  publisher.PublishActive("Y");
  bool announced = false;
  for (int pass = 0;; ++pass) {
    publisher.PublishReading("-" + std::to_string(20 + pass % 10) + ".5");
    if (!announced && publisher.Status().connected) {
      std::printf("CONNECTED\n");
      std::fflush(stdout);
      announced = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
