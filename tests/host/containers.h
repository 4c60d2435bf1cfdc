#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include "link.pb.h"
#include "state.h"
#include "system.h"

namespace host {

namespace pb = quandel::bouncer::link::v2;

// The verbs over the table of containers. Each may throw a `Refusal`.
pb::ListResult list_containers();
pb::UpResult create_container(const pb::UpParams& params);
pb::LifecycleResult start_container(const std::string& id);
pb::LifecycleResult stop_container(const std::string& id);
pb::LifecycleResult destroy_container(const std::string& id);

/// The full id of the running container with that id, name or managed name.
std::string running_container_id(const std::string& selector);

/// A handle on the namespaces of a running container, which are made when first needed.
Fd open_namespaces(const std::string& selector);

struct Streams {
  int input;
  int output;
  int error;
};

/// Starts a command in the container, in a session of its own.
pid_t start_in_container(const pb::ExecParams& params, Streams streams);

}  // namespace host
