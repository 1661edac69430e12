"""The three XML-RPC methods the client calls, answered from a scenario.

Each method first checks that its parameters have the shape the client is meant to send (fault
-32602 naming the place otherwise), then answers the scenario's scripted fault or result, else
its normal answer.  "{base}" in any string of an answer becomes the service's own address.
"""

import xmlrpc.client

from . import rpc
from .scenario import behaviour_for, fold

BASE_TOKEN = "{base}"

# Fault code for parameters whose shape differs from what the client is meant to send (of the
# common XML-RPC fault-code convention).
FAULT_INVALID_PARAMS = -32602


def reply(scenario, base, name, params):
    """The XML-RPC reply (bytes) to the call name(params) against scenario, served from base."""
    return rpc.dispatch(METHODS, name, params, scenario, base)


def substitute_base(value, base):
    """Copy of value with every "{base}" in its strings replaced; member order is kept."""
    if isinstance(value, str):
        return value.replace(BASE_TOKEN, base)
    if isinstance(value, list):
        return [substitute_base(v, base) for v in value]
    if isinstance(value, dict):
        return {k: substitute_base(v, base) for k, v in value.items()}
    return value


def select_offers(offers, client_info, records):
    """The offers for clientInfo's channel and the asked topics, in the scenario's order.

    An offer qualifies when its channel equals clientInfo["mfgr"] (without case), its topic was
    asked in some record entry, every "match" condition holds in one and the same record's data,
    and, with "newer_than", some entry asking for its topic has a lastCheck below that value.
    """
    mfgr = fold(_member(client_info, "mfgr") or "")
    last_checks = {}
    for record in records:
        for entry in record["topics"]:
            last_checks.setdefault(fold(entry["topic"]), []).append(entry["lastCheck"])
    datas = [record["data"] for record in records]
    chosen = []
    for offer in offers:
        if fold(offer.mfgr) != mfgr:
            continue
        checks = last_checks.get(fold(offer.topic))
        if checks is None:
            continue
        if offer.match and not any(all(data.get(k) == v for k, v in offer.match.items()) for data in datas):
            continue
        if offer.newer_than is not None and not any(c < offer.newer_than for c in checks):
            continue
        chosen.append(offer.struct)
    return chosen


# -- the methods

def register_new_client(params, scenario, base):
    """registerNewClient(clientInfo, usid, sourceManufacturer): true."""
    name = "registerNewClient"

    def check(p):
        _check_count(name, p, 3)
        _check_client_info(name, p[0])
        if not isinstance(p[1], str):
            raise _invalid(name, "usid must be a string")
        if not isinstance(p[2], str):
            raise _invalid(name, "sourceManufacturer must be a string")

    return _scripted(name, params, scenario, base, check, lambda p: True)


def get_all_channels_with_info(params, scenario, base):
    """getAllChannelsWithInfo(clientInfo): the catalogue."""
    name = "getAllChannelsWithInfo"

    def check(p):
        _check_count(name, p, 1)
        _check_client_info(name, p[0])

    return _scripted(name, params, scenario, base, check, lambda p: scenario.catalogue)


def get_offers_for_records(params, scenario, base):
    """getOffersForRecords(clientInfo, records): the offers select_offers chooses."""
    name = "getOffersForRecords"

    def check(p):
        _check_count(name, p, 2)
        _check_client_info(name, p[0])
        _check_records(name, p[1])

    return _scripted(name, params, scenario, base, check, lambda p: select_offers(scenario.offers, p[0], p[1]))


METHODS = {
    "registerNewClient": register_new_client,
    "getAllChannelsWithInfo": get_all_channels_with_info,
    "getOffersForRecords": get_offers_for_records,
}


def _scripted(name, params, scenario, base, check, answer):
    """Runs one method: parameter check, then the scenario's fault or result, else the answer."""
    check(params)
    entry = behaviour_for(scenario, name, params)
    if "fault" in entry:
        raise xmlrpc.client.Fault(entry["fault"]["faultCode"], entry["fault"]["faultString"])
    if "result" in entry:
        return substitute_base(entry["result"], base)
    return substitute_base(answer(params), base)


# -- parameter checks

def _invalid(method, message):
    return xmlrpc.client.Fault(FAULT_INVALID_PARAMS, f"{method}: {message}")


def _check_count(method, params, count):
    if len(params) != count:
        raise _invalid(method, f"expected {count} parameter(s), received {len(params)}")


def _check_client_info(method, value, where="clientInfo"):
    if not isinstance(value, dict):
        raise _invalid(method, f"{where} must be a struct")
    for key, item in value.items():
        if not isinstance(item, str):
            raise _invalid(method, f"{where}.{key} must be a string")


def _check_records(method, records):
    if not isinstance(records, list):
        raise _invalid(method, "records must be an array")
    for i, record in enumerate(records):
        where = f"records[{i}]"
        if not isinstance(record, dict):
            raise _invalid(method, f"{where} must be a struct")
        if not isinstance(record.get("data"), dict):
            raise _invalid(method, f"{where}.data must be a struct")
        for key, item in record["data"].items():
            if not isinstance(item, str):
                raise _invalid(method, f"{where}.data.{key} must be a string")
        if not isinstance(record.get("topics"), list):
            raise _invalid(method, f"{where}.topics must be an array")
        for j, entry in enumerate(record["topics"]):
            at = f"{where}.topics[{j}]"
            if not isinstance(entry, dict):
                raise _invalid(method, f"{at} must be a struct")
            if not isinstance(entry.get("topic"), str):
                raise _invalid(method, f"{at}.topic must be a string")
            for stamp in ("lastCheck", "firstCheck"):
                if type(entry.get(stamp)) is not int:
                    raise _invalid(method, f"{at}.{stamp} must be an int")


def _member(struct, name):
    """Value of the member called name, compared without case; None when absent."""
    for key, value in struct.items():
        if fold(key) == fold(name):
            return value
    return None
