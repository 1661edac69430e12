"""XML-RPC 1.0 on the wire: reading a call, writing its reply.

Calls are parsed with xmlrpc.client.loads and replies written with xmlrpc.client.dumps, UTF-8
with the plain "<?xml version='1.0'?>" header the client has always received.  A method is a
function of (params, *context) that returns the result or raises xmlrpc.client.Fault.
"""

import xmlrpc.client

ENCODING = "utf-8"

# Fault codes: the client sent something that is not an XML-RPC call (of the common fault-code
# convention), and any other failure of a call, unknown methods included.
FAULT_PARSE_ERROR = -32700
FAULT_CALL_FAILED = 1


class NotACall(Exception):
    """A request body that is not an XML-RPC call; the message says so and why."""


def parse_call(data):
    """(method name, params tuple) of an XML-RPC request body (bytes).

    The name is None when the body has none (a methodResponse, for instance); base64 values come
    as bytes and dateTime values as datetime.  Raises NotACall.
    """
    try:
        params, method = xmlrpc.client.loads(data, use_builtin_types=True)
    except Exception as e:  # expat, a value that does not convert, a fault in a request...
        raise NotACall(f"not an XML-RPC request: {e}") from None
    return method, params


def result_reply(value):
    """The methodResponse carrying value."""
    return _encode(xmlrpc.client.dumps((value,), methodresponse=True, encoding=ENCODING))


def fault_reply(code, text):
    """The methodResponse carrying the fault (code, text)."""
    return _encode(xmlrpc.client.dumps(xmlrpc.client.Fault(code, text), methodresponse=True, encoding=ENCODING))


def not_a_call_reply(error):
    """The reply to a body that is not an XML-RPC call: fault -32700 with NotACall's text."""
    return fault_reply(FAULT_PARSE_ERROR, str(error))


def dispatch(methods, name, params, *context):
    """The reply to one call: methods[name](params, *context) as a result, its Fault as that fault,
    and fault 1 for an unknown name or any other error.

    The text of fault 1 is "<the exception's class>:<its message>", with an unknown method
    reported as an Exception, the form the client has always received.
    """
    try:
        method = methods.get(name)
        if method is None:
            raise Exception(f'method "{name}" is not supported')
        value = method(params, *context)
        # Marshalled inside the try: a value without an XML-RPC form is a failed call too.
        return result_reply(value)
    except xmlrpc.client.Fault as fault:
        return fault_reply(fault.faultCode, fault.faultString)
    except Exception as e:
        return fault_reply(FAULT_CALL_FAILED, f"{type(e)}:{e}")


def _encode(text):
    # Characters UTF-8 cannot carry (lone surrogates) go out as character references.
    return text.encode(ENCODING, "xmlcharrefreplace")
