# The fuzz targets, each fuzz_<name>.cpp with its corpus in corpus/<name>.
set(VUMO_FUZZ_TARGETS filter registry ini pe_version rpc_reply registration_file
    update_envelope http_head date_time wql)
