#pragma once

#include "gui/wizard/jobs.h"
#include "gui/wizard/model.h"

// Whatever the user has pasted stays a value: it can never be read as an option.
namespace tavrin::gui {

enum class KeyPermissions { Keep, Fix };

CommandLine enroll_cert_command(const WizardForm& form);
CommandLine enroll_key_command(const WizardForm& form, KeyPermissions permissions);

}  // namespace tavrin::gui
