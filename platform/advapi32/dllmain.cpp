// advapi32: the registry and the security and account functions.
