#pragma once

#include <span>

#include "enrollment/enroll_cert.h"
#include "enrollment/login.h"
#include "enrollment/logout.h"
#include "enrollment/unenroll.h"

// The results of the certificate-mode commands, on stdout.
namespace tavrin::cli {

void print_enrolled(const enrollment::CertEnrollmentReport& report);
void print_signed_in(const enrollment::LoginReport& report);
void print_logout(const enrollment::LogoutReport& report);
void print_removals(std::span<const enrollment::Removal> removals);

}  // namespace tavrin::cli
